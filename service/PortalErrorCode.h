#pragma once
// The speed-up portal's result code ("errno" of every reply), shared by both client generations,
// the error tables and the main screen. The codes the system knows:
//
//   0       success
//   812     the speed-up is already held (success for upgrade and recover)
//   -1      no reply was read (transport failure); the reply models' start value
//   500, 503, 705, 707, 711-714, 716, 804, 805, 809, 810, 815
//           transient portal failures, worth a retry (724 too, in the second generation)
//   508     no trial left
//   513     the trial speed-up failed
//   518     the account is invalid and cannot be sped up
//   520     the line cannot be sped up (the reply's rich message says why)
//   704     the trial time is used up
//   708     signed in elsewhere (keepalive)
//   715     the account is in an abnormal state; sign in again
//   717     signed in elsewhere; sign in again
//   718     the account's sign-in is abnormal; sign in again
//   720     the account already speeds up another line
//   722     the account is bound to another line
//   -2000, -2001  the second generation's reply parser: no object, no code
//
// Any other code is an unnamed failure.
#include <cstdint>

using PortalErrorCode = std::int32_t;
