#pragma once
// Player time: unsigned counts of 100 ns ("hns"), the unit of the player, the
// bars, the time label and the wheel offsets. The subtitle engine keeps
// milliseconds; its per-second index counts whole seconds of player time.
// Every conversion between these units goes through here.
#include <cstdint>

constexpr uint64_t NsPerHns = 100;
constexpr uint64_t HnsPerUs = 10;
constexpr uint64_t HnsPerMs = 10000;
constexpr uint64_t HnsPerSecond = 10000000;
constexpr uint64_t HnsPerMinute = 60 * HnsPerSecond;
constexpr uint64_t HnsPerHour = 60 * HnsPerMinute;

constexpr uint64_t MsToHns(uint64_t ms) { return ms * HnsPerMs; }
// Whole milliseconds; the fraction is dropped.
constexpr uint64_t HnsToMs(uint64_t hns) { return hns / HnsPerMs; }
constexpr uint64_t UsToHns(uint64_t us) { return us * HnsPerUs; }
constexpr uint64_t HnsToUs(uint64_t hns) { return hns / HnsPerUs; }
constexpr uint64_t SecToHns(uint64_t sec) { return sec * HnsPerSecond; }
// Whole seconds; the fraction is dropped.
constexpr uint64_t HnsToSec(uint64_t hns) { return hns / HnsPerSecond; }
constexpr uint64_t NsToHns(uint64_t ns) { return ns / NsPerHns; }
constexpr uint64_t HnsToNs(uint64_t hns) { return hns * NsPerHns; }
