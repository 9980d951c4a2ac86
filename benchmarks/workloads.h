// The formula sets that the rendering benchmarks time: the same on the native build and in the
// Windows module under Wine.
#pragma once

struct BenchWorkload {
    const char* name;
    const char* formulas[4];  // B, G, R, A; in single-expression mode only the fourth runs
    bool single;
};

// clang-format off
#define TINCTOR_BLUR "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)"
#define TINCTOR_SWIRL(z) "src(x + sin(m * 4) / 16, y + cos(m * 4) / 16, " z ")"
inline constexpr BenchWorkload kBenchWorkloads[] = {
    {"copy", {"c", "c", "c", "c"}, false},
    {"invert", {"255 - c", "255 - c", "255 - c", "a"}, false},
    {"gradient", {"", "", "", "(x * 255 / X + y * 255 / Y) / 2"}, true},
    {"radial_sqr",
     {"", "", "", "255 - sqr((x - X / 2) * (x - X / 2) + (y - Y / 2) * (y - Y / 2)) * 255 / 1102"},
     true},
    {"radial_c2m", {"", "", "", "255 - c2m(x - X / 2, y - Y / 2) * 255 / (M / 2)"}, true},
    {"blur_cnv", {TINCTOR_BLUR, TINCTOR_BLUR, TINCTOR_BLUR, "a"}, false},
    {"noise_rnd", {"c + rnd(-24, 24)", "c + rnd(-24, 24)", "c + rnd(-24, 24)", "a"}, false},
    {"swirl_src_sin_cos_m", {TINCTOR_SWIRL("0"), TINCTOR_SWIRL("1"), TINCTOR_SWIRL("2"), "a"}, false},
    // 36 operators, eight of them divisions or remainders by constants.
    {"arithmetic_36_ops",
     {"", "", "",
      "(x * 7 / 3 + y * 5 / 7 - (x ^ y) / 11 + (x & 15) * (y | 3) % 13 - (x >> 2) + (y << 1) % 97"
      " + x * y / 100 - (c + 1) * 2 + (x > y) + (x == y) * 5 - x % 9 + y / 6) ^ (x + y) & 255"},
     true},
};
#undef TINCTOR_BLUR
#undef TINCTOR_SWIRL
// clang-format on

inline constexpr int kBenchWorkloadCount = sizeof kBenchWorkloads / sizeof kBenchWorkloads[0];
static_assert(kBenchWorkloadCount == 9);
