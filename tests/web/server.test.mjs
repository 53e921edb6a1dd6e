// The page's static server (scripts/web-server.mjs): it answers GET and HEAD of regular files
// under its folder only, with the types browsers need, gzip when asked, and never anything
// outside the folder, whatever the request path says.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';

import { startServer } from '../../scripts/web-server.mjs';

let dir;
let server;
let port;

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'throng-web-server-'));
  const root = path.join(dir, 'page');
  mkdirSync(path.join(root, 'sub'), { recursive: true });
  writeFileSync(path.join(root, 'index.html'), '<!doctype html>home');
  writeFileSync(path.join(root, 'index.wasm'), Buffer.from([0, 97, 115, 109]));
  writeFileSync(path.join(root, 'sub', 'a b.js'), 'spaced');
  writeFileSync(path.join(dir, 'secret.txt'), 'outside');
  symlinkSync(path.join(dir, 'secret.txt'), path.join(root, 'link.txt'));
  ({ server } = await startServer({ root, host: '127.0.0.1', port: 0 }));
  port = server.address().port;
});

after(() => {
  server?.close();
  rmSync(dir, { recursive: true, force: true });
});

// The raw path goes out as written (no client-side normalising of `..`).
function get(rawPath, { method = 'GET', gzip = false } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path: rawPath, method,
                          headers: gzip ? { 'Accept-Encoding': 'gzip' } : {} }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers,
                                    body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('serves the folder\'s files with their types, and nothing else', async () => {
  const cases = [
    { path: '/', status: 200, type: 'text/html; charset=utf-8', body: '<!doctype html>home' },
    { path: '/index.html?autopilot=1', status: 200, body: '<!doctype html>home' },
    { path: '/index.wasm', status: 200, type: 'application/wasm' },
    { path: '/sub/a%20b.js', status: 200, type: 'text/javascript; charset=utf-8', body: 'spaced' },
    { path: '/missing.js', status: 404 },
    { path: '/sub/', status: 404 },  // no listing, and no index there
    { path: '/../secret.txt', status: 404 },
    { path: '/sub/../../secret.txt', status: 404 },
    { path: '/%2e%2e/secret.txt', status: 404 },
    { path: '/sub%2f..%2f..%2fsecret.txt', status: 404 },
    { path: '/..%5csecret.txt', status: 404 },
    { path: '/index.html%00.js', status: 404 },
    { path: '/%E0%A4%A', status: 404 },  // not valid percent-encoding
    { path: '/link.txt', status: 404 },  // a link that points out of the folder
  ];
  for (const c of cases) {
    const res = await get(c.path);
    assert.equal(res.status, c.status, c.path);
    if (c.type) assert.equal(res.headers['content-type'], c.type, c.path);
    if (c.body) assert.equal(res.body.toString(), c.body, c.path);
    if (c.status === 404) assert.doesNotMatch(res.body.toString(), /outside/, c.path);
  }
});

test('compresses when asked, answers HEAD without a body, refuses other methods', async () => {
  const zipped = await get('/index.html', { gzip: true });
  assert.equal(zipped.headers['content-encoding'], 'gzip');
  assert.equal(gunzipSync(zipped.body).toString(), '<!doctype html>home');
  const head = await get('/index.html', { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.equal(Number(head.headers['content-length']), '<!doctype html>home'.length);
  for (const method of ['POST', 'PUT', 'DELETE']) {
    const res = await get('/index.html', { method });
    assert.equal(res.status, 405, method);
  }
});
