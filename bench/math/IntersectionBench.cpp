// Cost of the line tests that picking and the collision detector run many times per frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/math/Geometry3.h"

namespace
{
struct Segment
{
    Vector3 start;
    Vector3 direction;  // end − start
};

constexpr std::size_t kSegmentCount = 1024;  // a power of two: the benchmarks wrap with a mask

// A fixed spread of segments around the origin, about half of them hitting the shapes below.
const std::vector<Segment>& Segments()
{
    static const std::vector<Segment> segments = []
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> any(-20.0f, 20.0f);
        std::vector<Segment> list(kSegmentCount);
        for (Segment& s : list)
        {
            s.start = Vector3(any(random), any(random), any(random));
            const Vector3 aim(any(random) * 0.1f, any(random) * 0.1f, any(random) * 0.1f);
            s.direction = aim - s.start;
        }
        return list;
    }();
    return segments;
}

// Runs the test on the segments in turn, for as long as the benchmark asks.
template <typename Test>
void OverSegments(benchmark::State& state, Test test)
{
    const std::vector<Segment>& segments = Segments();
    std::size_t i = 0;
    for (auto _ : state)
        test(segments[i++ & (kSegmentCount - 1)]);
}

void BM_SegmentAgainstOrientedBox(benchmark::State& state)
{
    const Boundbox box(Vector3(-2, -1, 0), Vector3(2, 1, 3));
    const Quat orientation(Vector3(0.2f, 0.1f, 1.0f), 0.9f);
    const Vector3 position(0.5f, -0.5f, 0.0f);
    const Vector3 scale(1.0f, 1.0f, 1.0f);
    OverSegments(state,
                 [&](const Segment& s)
                 {
                     float tMin, tMax;
                     bool hit = IntersectLineOrientedBox(s.start, s.direction, box, position, orientation,
                                                         scale, tMin, tMax);
                     benchmark::DoNotOptimize(hit);
                     benchmark::DoNotOptimize(tMin);
                 });
}
BENCHMARK(BM_SegmentAgainstOrientedBox);

void BM_SegmentAgainstSphere(benchmark::State& state)
{
    const Vector3 centre(0.5f, -0.5f, 1.0f);
    OverSegments(state,
                 [&](const Segment& s)
                 {
                     float t1, t2;
                     bool hit = IntersectLineSphere(s.start, s.direction, centre, 2.5f, t1, t2);
                     benchmark::DoNotOptimize(hit);
                     benchmark::DoNotOptimize(t1);
                 });
}
BENCHMARK(BM_SegmentAgainstSphere);

void BM_SegmentAgainstCylinder(benchmark::State& state)
{
    const Vector3 centre(0.5f, -0.5f, 0.0f);
    OverSegments(state,
                 [&](const Segment& s)
                 {
                     float t1, t2;
                     bool hit = IntersectLineCylinder(s.start, s.direction, centre, 1.5f, t1, t2);
                     benchmark::DoNotOptimize(hit);
                     benchmark::DoNotOptimize(t1);
                 });
}
BENCHMARK(BM_SegmentAgainstCylinder);

// The plane of the triangle, then the point-in-triangle test on the crossing.
void BM_SegmentAgainstTriangle(benchmark::State& state)
{
    const Vector3 a(-3, -2, 0.5f), b(4, -1, 1.0f), c(0, 5, 0.0f);
    Plane plane;
    plane.SetFromPoints(a, b, c);
    OverSegments(state,
                 [&](const Segment& s)
                 {
                     float t = -1.0f;
                     const Vector3 p = IntersectLinePlane(s.start, s.direction, plane.mNormal, plane.mD, t);
                     bool hit = t >= 0.0f && t <= 1.0f && PointInTriangle3(p, a, b, c, plane.mNormal);
                     benchmark::DoNotOptimize(hit);
                 });
}
BENCHMARK(BM_SegmentAgainstTriangle);
}  // namespace
