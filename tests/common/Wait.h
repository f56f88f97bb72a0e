#pragma once
// Waiting on the event loop, the one way every test does it.
#include <functional>

// Sanitizer builds run the player many times slower: every deadline stretches.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr int SlowFactor = 6;
#else
inline constexpr int SlowFactor = 1;
#endif

// Runs the event loop until APred holds or AMs (times SlowFactor) pass;
// answers APred(). The deadline only ends a hang.
bool WaitUntil(const std::function<bool()>& APred, int AMs = 30000);
// Runs the event loop for AMs.
void Pump(int AMs);
