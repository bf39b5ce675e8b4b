#pragma once

#include "kit/FactoryLibrary.h"

#include <array>

// The recipes of the factory sounds: what each kit's drums are made of, how the five variations
// of a folder differ, and the level every folder is mixed to. Constant data: any thread.
namespace garvo::factory::synth
{
// How one variation departs from the kit's basic sound: a pitch shift, a longer or shorter
// decay and a darker or brighter tone, in different combinations so no two variations sound
// like level changes of each other.
struct VariationShape
{
    double semitones;
    double decay;
    double tone; // -1 dark .. +1 bright
};

inline constexpr std::array<VariationShape, kVariationsPerFolder> kVariationShapes{{
    {0.0, 1.0, 0.0},
    {-2.0, 1.35, -1.0},
    {2.0, 0.8, 1.0},
    {-1.0, 0.6, 1.0},
    {1.0, 1.6, -1.0},
}};

struct KickShape
{
    double startHz;      // the pitch the body drops from
    double endHz;        // the pitch it settles on
    double sweepSeconds; // time constant of the pitch drop
    double holdSeconds;  // full level before the decay starts (808 style)
    double decaySeconds; // time constant of the body's decay
    double click;        // level of the noise click on the attack
    double drive;        // soft saturation; 1 = clean
};

struct SnareShape
{
    double toneHz;
    double toneSeconds;
    double noiseHz; // centre of the band-passed noise
    double noiseQ;
    double noiseSeconds;
    double noiseLevel; // 0 = all tone, 1 = all noise
    double drive;
};

struct ClapShape
{
    double centreHz;
    double q;
    int bursts;
    double spacingSeconds;
    double tailSeconds;
};

struct HatShape
{
    double metalScale; // scales the six square-wave pitches
    double highPassHz;
    double noiseMix; // 0 = square-wave cluster only, 1 = noise only
    double closedSeconds;
    double openSeconds;
};

struct PercShape
{
    double decay;      // scales the decay of every percussion model
    double brightness; // level of the upper partials, 0 .. 1
};

struct KitVoicing
{
    KickShape kick;
    SnareShape snare;
    ClapShape clap;
    HatShape hat;
    PercShape perc;
};

// One row per kit, in the order of kKitNames.
// clang-format off
inline constexpr std::array<KitVoicing, 12> kVoicings{{
    // House: four-on-the-floor 909 flavour, bright hats.
    {{170.0, 52.0, 0.030, 0.00, 0.110, 0.20, 1.4}, {190.0, 0.045, 3800.0, 0.8, 0.090, 0.65, 1.2},
     {1200.0, 1.6, 4, 0.010, 0.090}, {1.00, 7500.0, 0.35, 0.020, 0.160}, {1.0, 0.6}},
    // Amapiano: round, deep kick; soft, woody percussion.
    {{120.0, 47.0, 0.045, 0.02, 0.150, 0.05, 1.2}, {210.0, 0.060, 3000.0, 0.9, 0.070, 0.50, 1.0},
     {1000.0, 1.4, 3, 0.012, 0.120}, {0.92, 7000.0, 0.45, 0.018, 0.130}, {1.3, 0.4}},
    // UK Garage: tight kick, crisp snare, shuffling hats.
    {{160.0, 55.0, 0.025, 0.00, 0.085, 0.18, 1.3}, {220.0, 0.040, 4200.0, 1.0, 0.075, 0.70, 1.1},
     {1400.0, 1.8, 4, 0.009, 0.080}, {1.08, 8000.0, 0.30, 0.016, 0.120}, {0.9, 0.7}},
    // Bassline: punchy kick with a little weight, hard snare.
    {{180.0, 50.0, 0.030, 0.01, 0.120, 0.22, 1.6}, {200.0, 0.050, 3500.0, 0.9, 0.100, 0.60, 1.5},
     {1150.0, 1.5, 4, 0.011, 0.100}, {1.04, 7800.0, 0.35, 0.018, 0.150}, {1.0, 0.6}},
    // Baile Funk: boomy kick, sharp clap, raw hats.
    {{140.0, 48.0, 0.050, 0.05, 0.160, 0.15, 1.8}, {230.0, 0.040, 2800.0, 1.1, 0.080, 0.55, 1.8},
     {1300.0, 1.3, 3, 0.008, 0.110}, {0.96, 6800.0, 0.55, 0.022, 0.180}, {0.8, 0.8}},
    // Reggaeton: long, low 808 kick; short, tight snare.
    {{110.0, 45.0, 0.060, 0.15, 0.280, 0.06, 1.3}, {240.0, 0.035, 4000.0, 1.2, 0.055, 0.60, 1.3},
     {1250.0, 1.7, 3, 0.010, 0.070}, {1.02, 7600.0, 0.30, 0.015, 0.140}, {0.9, 0.6}},
    // Pop: long 808 kick with a polished top end.
    {{105.0, 46.0, 0.070, 0.18, 0.300, 0.08, 1.2}, {200.0, 0.050, 4500.0, 0.9, 0.110, 0.65, 1.0},
     {1100.0, 1.5, 4, 0.011, 0.130}, {1.10, 8200.0, 0.25, 0.020, 0.200}, {1.1, 0.5}},
    // DnB: tight, punchy kick with a hard click; snappy, bright snare.
    {{260.0, 58.0, 0.018, 0.00, 0.055, 0.35, 2.4}, {210.0, 0.040, 5000.0, 0.9, 0.085, 0.70, 1.6},
     {1500.0, 1.8, 3, 0.009, 0.080}, {1.12, 8500.0, 0.30, 0.014, 0.120}, {0.8, 0.8}},
    // Dubstep: tight kick, huge, driven snare.
    {{240.0, 56.0, 0.020, 0.00, 0.065, 0.30, 2.6}, {180.0, 0.060, 3200.0, 0.8, 0.140, 0.60, 2.2},
     {1000.0, 1.3, 4, 0.012, 0.140}, {1.06, 8000.0, 0.35, 0.016, 0.170}, {1.0, 0.7}},
    // Guaracha: hard, clicky kick and busy, bright percussion.
    {{200.0, 56.0, 0.025, 0.00, 0.080, 0.28, 1.9}, {220.0, 0.035, 4200.0, 1.0, 0.070, 0.65, 1.4},
     {1350.0, 1.7, 4, 0.009, 0.090}, {1.14, 8400.0, 0.30, 0.015, 0.130}, {0.8, 0.9}},
    // Afrobeats: warm kick, woody snare and shakers-like hats.
    {{140.0, 52.0, 0.035, 0.01, 0.100, 0.10, 1.3}, {250.0, 0.050, 3000.0, 1.1, 0.070, 0.50, 1.1},
     {1100.0, 1.5, 3, 0.011, 0.090}, {0.98, 7200.0, 0.60, 0.018, 0.120}, {1.2, 0.5}},
    // Afro House: round, deep kick, soft clap, airy hats.
    {{125.0, 48.0, 0.045, 0.02, 0.140, 0.06, 1.2}, {200.0, 0.055, 3400.0, 0.9, 0.090, 0.55, 1.0},
     {950.0, 1.4, 4, 0.012, 0.130}, {0.94, 7400.0, 0.50, 0.020, 0.180}, {1.3, 0.4}},
}};
// clang-format on

// The library's mixer: the peak level, in dBFS, of a full-velocity hit of each element folder, per
// kit. The output's soft clipper should only catch the odd pile-up of hits, so the levels leave
// room for hits that fall together; the kick carries a pattern's loudness and the short sounds
// make its peaks, which is what gives a drum loop its punch:
// - Kick: a ringing 808 (Reggaeton, Pop) carries several times the energy of a short kick of the
//   same peak, so it sits lowest; the short, clicky kicks (UK Garage, DnB, Afrobeats, Dubstep)
//   sit highest. That way every kit's kick weighs about the same against its other sounds.
// - Snare and clap peak as high as the kick or higher: they are short, so they add punch but
//   hardly any loudness.
// - Hats play most sixteenths, and rolls faster still, so they sit well under the kick.
// - Perc: one folder plays fourteen elements, among them shakers and tambourines on every
//   sixteenth, which add up to more than a kick. It sits lowest in the kits whose genres keep a
//   shaker going, and lower still where the kick is short (UK Garage, Afrobeats, DnB).
struct MixerLevels
{
    double kick;
    double snare;
    double clap;
    double closedHat;
    double openHat;
    double perc;
};

// One row per kit, in the order of kKitNames.
inline constexpr std::array<MixerLevels, 12> kMixer{{
    {-3.0, -3.0, -3.0, -8.0, -10.0, -15.0}, // House
    {-3.5, -4.0, -4.0, -8.0, -10.0, -15.0}, // Amapiano
    {-1.0, -3.0, -3.0, -8.0, -10.0, -16.0}, // UK Garage
    {-4.0, -3.0, -3.0, -8.0, -10.0, -13.0}, // Bassline
    {-5.0, -4.0, -4.0, -8.0, -10.0, -15.0}, // Baile Funk
    {-6.0, -3.0, -3.0, -8.0, -10.0, -13.5}, // Reggaeton
    {-6.0, -3.5, -4.5, -8.0, -10.0, -12.0}, // Pop
    {-1.0, -2.0, -2.0, -7.0, -9.0, -15.0},  // DnB
    {-2.0, -3.5, -3.5, -8.0, -10.0, -12.0}, // Dubstep
    {-4.0, -3.0, -3.0, -8.0, -10.0, -12.0}, // Guaracha
    {-1.0, -2.0, -2.0, -7.0, -9.0, -16.0},  // Afrobeats
    {-3.0, -3.0, -3.0, -8.0, -10.0, -14.5}, // Afro House
}};
} // namespace garvo::factory::synth
