#pragma once
// How far past its time budget a stopped page script may have run, as the budget tests measure it
// on the thread's processor time: twice the budget, or ten times under ThreadSanitizer, whose
// instrumented memory work stretches the time between two looks at the clock several times over.
namespace scriptbudget {
#if defined(__SANITIZE_THREAD__)
inline constexpr double kSlack = 10;
#else
inline constexpr double kSlack = 2;
#endif
}  // namespace scriptbudget
