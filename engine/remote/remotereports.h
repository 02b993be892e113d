// The reports a server sends while it runs a long request (callback replies of kinds 2 to 6,
// read before the request's own reply), passed to the hooks of a TRemoteReports.
//
//   TRemoteSession::TRequest r = session.Begin(REQUEST_OPTIMIZETABLE);
//   ... parameters, among them WantsProgress(reports) ...
//   TRemoteMessage& reply = ExchangeReporting(session, r, reports);
//
// Callback bodies (after the 16-bit kind):
//
//   KIND  NAME                 BODY                                      ANSWER (request 780)
//   2     progress             percent (int16)                           none
//   3     abortable progress   percent (int16), abort flag               abort flag
//   4     stepped progress     step text, percent (int16)                none
//   5     log line             text                                      none
//   6     data lost            cause (1 byte), context text, go-on flag, go-on flag, stop-asking
//                              stop-asking flag                          flag
//
// A kind no hook here takes that waits for an answer is answered with one 0 byte. A hook that
// raises is not called again for the rest of the request: the server is still answered (a
// data-lost question with "stop") and read to its final reply, and the hook's error is raised
// then, so that the connection stays in step.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/table/remotelink.h"
#include "engine/remote/remotesession.h"

namespace tb {

// A data statement's progress, which may stop it (kind 3).
using TRemoteQueryProgress = std::function<void(int32_t percent, bool& abort)>;

// Sends the request and reads the server's reports into `reports` until its final reply, which
// it answers (error replies raised as Exchange raises them).
TRemoteMessage& ExchangeReporting(TRemoteSession& session, TRemoteSession::TRequest& request,
                                  const TRemoteReports& reports,
                                  const TRemoteQueryProgress& queryProgress = {});

}  // namespace tb
