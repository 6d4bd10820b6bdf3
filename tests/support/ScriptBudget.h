#pragma once
// How far past its time budget a stopped page script may have run, as the budget tests measure it
// on the thread's processor time: four times the budget, or ten times under ThreadSanitizer, whose
// instrumented memory work stretches the time between two looks at the clock several times over.
// A script the budget did not stop runs for seconds to minutes; the slack leaves room for a loaded
// machine, where the same work between two looks takes longer on a processor whose caches and
// memory other programs share.
namespace scriptbudget {
#if defined(__SANITIZE_THREAD__)
inline constexpr double kSlack = 10;
#else
inline constexpr double kSlack = 4;
#endif
}  // namespace scriptbudget
