// A small static web server for the game's page (node, no packages): serves one folder over
// HTTP, gzip-compressed when the browser accepts it, for `scripts/web serve` and the browser
// tests.
//
//   node scripts/web-server.mjs --root build/web/page [--host 127.0.0.1] [--port 8080]
//
// It listens on 127.0.0.1 unless told otherwise (--host 0.0.0.0 lets a phone on the same network
// play). Only GET and HEAD of regular files under the root are answered: a path that leaves the
// root (`..`, an encoded slash, a link pointing out) is refused, and nothing is listed.
import { createServer } from 'node:http';
import { promises as fs, realpathSync } from 'node:fs';
import { networkInterfaces } from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
  '.ico': 'image/x-icon',
};

// The file a request path names under `root` (already resolved), or null when it names none:
// decoded once, no NUL, no backslash or encoded slash, inside the root after links are followed.
async function resolveFile(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.includes('\\') || /%2f/i.test(urlPath)) {
    return null;
  }
  if (decoded.endsWith('/')) {
    decoded += 'index.html';
  }
  const candidate = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
  if (candidate !== root && !candidate.startsWith(root + path.sep)) {
    return null;
  }
  try {
    const real = await fs.realpath(candidate);
    if (real !== root && !real.startsWith(root + path.sep)) {
      return null;
    }
    const info = await fs.stat(real);
    return info.isFile() ? { file: real, info } : null;
  } catch {
    return null;
  }
}

// Starts serving `root`; resolves to {server, url} once listening (port 0: any free port).
export function startServer({ root, host = '127.0.0.1', port = 8080, log = false }) {
  const base = realpathSync(path.resolve(root));
  const gzipCache = new Map();  // file -> {mtimeMs, size, body}
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://placeholder');
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' });
      res.end();
      return;
    }
    const found = await resolveFile(base, url.pathname);
    if (!found) {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('not found\n');
      if (log) console.log(`404 ${url.pathname}`);
      return;
    }
    const type = TYPES[path.extname(found.file).toLowerCase()] || 'application/octet-stream';
    const headers = {
      'Content-Type': type,
      // A rebuilt game shows at the next load.
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
      Vary: 'Accept-Encoding',
    };
    let body = await fs.readFile(found.file);
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      const cached = gzipCache.get(found.file);
      if (cached && cached.mtimeMs === found.info.mtimeMs && cached.size === found.info.size) {
        body = cached.body;
      } else {
        const raw = body;
        body = gzipSync(raw, { level: 9 });
        gzipCache.set(found.file, { mtimeMs: found.info.mtimeMs, size: found.info.size, body });
      }
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
    if (log) console.log(`200 ${url.pathname} (${body.length} bytes sent)`);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const address = server.address();
      const shownHost = host.includes(':') ? `[${host}]` : host;
      resolve({ server, url: `http://${shownHost}:${address.port}/` });
    });
  });
}

function parseArgs(argv) {
  const options = { root: null, host: '127.0.0.1', port: 8080, log: false };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--root') options.root = value();
    else if (arg === '--host') options.host = value();
    else if (arg === '--port') {
      const text = value();
      if (!/^\d{1,5}$/.test(text) || Number(text) > 65535) {
        throw new Error(`--port must be 0 to 65535 (got "${text}")`);
      }
      options.port = Number(text);
    } else if (arg === '--log') options.log = true;
    else throw new Error(`unknown argument "${arg}"`);
  }
  if (!options.root) throw new Error('--root FOLDER is required');
  return options;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(`web-server: ${e.message}`);
    process.exit(2);
  }
  startServer(options).then(({ url }) => {
    console.log(`Serving ${options.root} at ${url}`);
    if (options.host === '0.0.0.0' || options.host === '::') {
      for (const addresses of Object.values(networkInterfaces())) {
        for (const a of addresses || []) {
          if (a.family === 'IPv4' && !a.internal) {
            console.log(`  on this network: http://${a.address}:${new URL(url).port}/`);
          }
        }
      }
    }
    console.log('Press Ctrl+C to stop.');
  }, (e) => {
    console.error(`web-server: cannot listen on ${options.host}:${options.port}: ${e.message}`);
    process.exit(1);
  });
}
