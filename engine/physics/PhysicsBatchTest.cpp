// The pair filter and exact overlap test of the physics step, four candidates at a time where
// the processor allows, with the same sums in the same order as the one-at-a-time test.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldDetail.h"

namespace engine {

template <class MaybeBoxes>
[[gnu::always_inline]] inline void PhysicsWorld::TestPair(const PairCollider& x, uint32_t a,
                                                          uint32_t xMask, const PairCollider& y,
                                                          uint32_t b, uint64_t* overlapOut,
                                                          size_t& overlaps, uint64_t* contactOut,
                                                          size_t& contacts, MaybeBoxes) {
    uint32_t flags = x.flags | y.flags;
    bool trigger = (flags & kPairTrigger) != 0;
    // Layers collide; not the same body (two static colliders share "no body"); a trigger or a
    // dynamic body on one side at least.
    bool pairs = ((xMask & y.layerBit) != 0) & (x.body != y.body) &
                 ((flags & (kPairTrigger | kPairDynamic)) != 0);
    // The exact test (ShapesWithin), with its sums in the same order.
    float gap = trigger ? 0.0f : kContactOffset;
    float dx = std::fabs(x.centre.x - y.centre.x);
    float dy = std::fabs(x.centre.y - y.centre.y);
    float dz = std::fabs(x.centre.z - y.centre.z);
    bool near;
    if (MaybeBoxes::value && (x.flags & y.flags & kPairBox) != 0) {
        near = (dx < x.half.x + y.half.x + gap) & (dy < x.half.y + y.half.y + gap) &
               (dz < x.half.z + y.half.z + gap);
    } else {
        float ox = dx - (x.half.x + y.half.x);
        float oy = dy - (x.half.y + y.half.y);
        float oz = dz - (x.half.z + y.half.z);
        ox = ox > 0.0f ? ox : 0.0f;
        oy = oy > 0.0f ? oy : 0.0f;
        oz = oz > 0.0f ? oz : 0.0f;
        float reach = x.radius + y.radius + gap;
        near = ox * ox + oy * oy + oz * oz < reach * reach;
    }
    bool keep = pairs & near;
    uint64_t key = (uint64_t{a} << 32) | b;
    overlapOut[overlaps] = key;
    contactOut[contacts] = key;
    overlaps += (keep & trigger) ? 1u : 0u;
    contacts += (keep & !trigger) ? 1u : 0u;
}

void PhysicsWorld::TestBatch(const PairCollider* data, uint32_t a, uint32_t xMask,
                             const uint32_t* bs, uint32_t count, uint64_t* overlapOut,
                             size_t& overlaps, uint64_t* contactOut, size_t& contacts) {
    const PairCollider& x = data[a];
    // Counted in locals: the outputs' stores could otherwise alias the counts.
    size_t nOverlaps = overlaps;
    size_t nContacts = contacts;
    uint32_t i = 0;
#if defined(THRONG_PHYSICS_SSE)
    // The same sums in the same order as TestPair, one candidate per lane (IEEE single precision
    // either way, so the results are the same bit for bit).
    const __m128 xcx = _mm_set1_ps(x.centre.x);
    const __m128 xcy = _mm_set1_ps(x.centre.y);
    const __m128 xcz = _mm_set1_ps(x.centre.z);
    const __m128 xr = _mm_set1_ps(x.radius);
    const __m128 xhx = _mm_set1_ps(x.half.x);
    const __m128 xhy = _mm_set1_ps(x.half.y);
    const __m128 xhz = _mm_set1_ps(x.half.z);
    const __m128i xmask = _mm_set1_epi32(static_cast<int>(xMask));
    const __m128i xbody = _mm_set1_epi32(static_cast<int>(x.body));
    const __m128i xflags = _mm_set1_epi32(static_cast<int>(x.flags));
    const __m128i zeroi = _mm_setzero_si128();
    const __m128 zero = _mm_setzero_ps();
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 offset = _mm_set1_ps(kContactOffset);
    const __m128i triggerBit = _mm_set1_epi32(static_cast<int>(kPairTrigger));
    const __m128i eitherBits = _mm_set1_epi32(static_cast<int>(kPairTrigger | kPairDynamic));
    const __m128i boxBit = _mm_set1_epi32(static_cast<int>(kPairBox));
    for (; i < count; i += 4) {
        // A last group of fewer than 4 repeats its last candidate in the spare lanes, which
        // then keep nothing.
        uint32_t last = count - 1;
        uint32_t b0 = bs[i];
        uint32_t b1 = bs[std::min(i + 1, last)];
        uint32_t b2 = bs[std::min(i + 2, last)];
        uint32_t b3 = bs[std::min(i + 3, last)];
        uint32_t left = count - i;
        uint32_t lanes = 0xFu >> ((4 - left) * static_cast<uint32_t>(left < 4));
        const float* y0 = reinterpret_cast<const float*>(&data[b0]);
        const float* y1 = reinterpret_cast<const float*>(&data[b1]);
        const float* y2 = reinterpret_cast<const float*>(&data[b2]);
        const float* y3 = reinterpret_cast<const float*>(&data[b3]);
        __m128 cx = _mm_loadu_ps(y0), cy = _mm_loadu_ps(y1), cz = _mm_loadu_ps(y2),
               r = _mm_loadu_ps(y3);
        _MM_TRANSPOSE4_PS(cx, cy, cz, r);
        __m128 hx = _mm_loadu_ps(y0 + 4), hy = _mm_loadu_ps(y1 + 4), hz = _mm_loadu_ps(y2 + 4),
               lbit = _mm_loadu_ps(y3 + 4);
        _MM_TRANSPOSE4_PS(hx, hy, hz, lbit);
        // The last row: body and flags of two at a time, then split into lanes.
        auto rest = [](const float* p, const float* q) {
            return _mm_castsi128_ps(
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 8))));
        };
        __m128 rest01 = rest(y0, y1);
        __m128 rest23 = rest(y2, y3);
        __m128 body = _mm_shuffle_ps(rest01, rest23, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 flagsF = _mm_shuffle_ps(rest01, rest23, _MM_SHUFFLE(3, 1, 3, 1));
        __m128i yflags = _mm_castps_si128(flagsF);
        __m128i flags = _mm_or_si128(xflags, yflags);
        __m128i trigger = _mm_cmpgt_epi32(_mm_and_si128(flags, triggerBit), zeroi);
        __m128i layers = _mm_cmpeq_epi32(_mm_and_si128(xmask, _mm_castps_si128(lbit)), zeroi);
        __m128i sameBody = _mm_cmpeq_epi32(xbody, _mm_castps_si128(body));
        __m128i neither = _mm_cmpeq_epi32(_mm_and_si128(flags, eitherBits), zeroi);
        // Lanes that fail the filter: layers apart, one body, or no trigger and no dynamic body.
        __m128i fails = _mm_or_si128(_mm_or_si128(layers, sameBody), neither);
        __m128 gap = _mm_andnot_ps(_mm_castsi128_ps(trigger), offset);
        __m128 dx = _mm_andnot_ps(sign, _mm_sub_ps(xcx, cx));
        __m128 dy = _mm_andnot_ps(sign, _mm_sub_ps(xcy, cy));
        __m128 dz = _mm_andnot_ps(sign, _mm_sub_ps(xcz, cz));
        __m128 sx = _mm_add_ps(xhx, hx);
        __m128 sy = _mm_add_ps(xhy, hy);
        __m128 sz = _mm_add_ps(xhz, hz);
        __m128 boxNear = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(dx, _mm_add_ps(sx, gap)),
                                               _mm_cmplt_ps(dy, _mm_add_ps(sy, gap))),
                                    _mm_cmplt_ps(dz, _mm_add_ps(sz, gap)));
        // max(v, 0) gives 0 for NaN, like `v > 0 ? v : 0`.
        __m128 ox = _mm_max_ps(_mm_sub_ps(dx, sx), zero);
        __m128 oy = _mm_max_ps(_mm_sub_ps(dy, sy), zero);
        __m128 oz = _mm_max_ps(_mm_sub_ps(dz, sz), zero);
        __m128 reach = _mm_add_ps(_mm_add_ps(xr, r), gap);
        __m128 dist =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)), _mm_mul_ps(oz, oz));
        __m128 roundNear = _mm_cmplt_ps(dist, _mm_mul_ps(reach, reach));
        __m128 boxes = _mm_castsi128_ps(
            _mm_cmpgt_epi32(_mm_and_si128(_mm_and_si128(xflags, yflags), boxBit), zeroi));
        __m128 near = _mm_or_ps(_mm_and_ps(boxes, boxNear), _mm_andnot_ps(boxes, roundNear));
        __m128 keep = _mm_andnot_ps(_mm_castsi128_ps(fails), near);
        uint32_t keepBits = static_cast<uint32_t>(_mm_movemask_ps(keep)) & lanes;
        uint32_t triggerBits = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(trigger)));
        uint32_t overlapBits = keepBits & triggerBits;
        uint32_t contactBits = keepBits & ~triggerBits;
        const uint32_t ys[4] = {b0, b1, b2, b3};
        for (uint32_t lane = 0; lane < 4; ++lane) {
            uint64_t key = (uint64_t{a} << 32) | ys[lane];
            overlapOut[nOverlaps] = key;
            contactOut[nContacts] = key;
            nOverlaps += (overlapBits >> lane) & 1u;
            nContacts += (contactBits >> lane) & 1u;
        }
    }
#endif
    if ((x.flags & kPairBox) == 0) {
        for (; i < count; ++i) {
            TestPair(x, a, xMask, data[bs[i]], bs[i], overlapOut, nOverlaps, contactOut, nContacts,
                     std::false_type{});
        }
    } else {
        for (; i < count; ++i) {
            TestPair(x, a, xMask, data[bs[i]], bs[i], overlapOut, nOverlaps, contactOut, nContacts,
                     std::true_type{});
        }
    }
    overlaps = nOverlaps;
    contacts = nContacts;
}

}  // namespace engine
