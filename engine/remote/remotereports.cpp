/*
 * Runs a request to its final reply while serving the callbacks the server makes on the way. As
 * long as a reply carries code 11284, the loop reads that callback's parameters, runs the caller's
 * hook if one is set, sends an answer for the kinds that expect one and continues to the next
 * reply. An exception from a hook is held until the exchange has ended, so the remaining replies
 * are still read.
 */
#include "engine/remote/remotereports.h"

#include <exception>
#include <string>

#include "engine/remote/remotemessage.h"

namespace tb {

namespace {

// Runs one hook unless an earlier one failed; a failure is kept for the end of the request.
template <class F>
void RunHook(std::exception_ptr& failure, F&& hook) {
  // Later hooks are skipped, so the first exception is the one kept.
  if (failure) return;
  try {
    hook();
  } catch (...) {
    failure = std::current_exception();
  }
}

}  // namespace

TRemoteMessage& ExchangeReporting(TRemoteSession& session, TRemoteSession::TRequest& request,
                                  const TRemoteReports& reports,
                                  const TRemoteQueryProgress& queryProgress) {
  std::exception_ptr failure;
  TRemoteMessage* reply = &request.Exchange();
  while (reply->Code() == RemoteCallbackCode) {
    bool answer = false;
    TRemoteMessage response;
    switch (session.CallbackKind()) {
      case CALLBACK_PROGRESS: {
        const int32_t percent = reply->ReadValue<int16_t>();
        if (reports.Progress) RunHook(failure, [&] { reports.Progress(percent); });
        break;
      }
      case CALLBACK_ABORTPROGRESS: {
        const int32_t percent = reply->ReadValue<int16_t>();
        bool abort = reply->ReadFlag();
        if (queryProgress) RunHook(failure, [&] { queryProgress(percent, abort); });
        // A failure in this or an earlier hook also answers true, whatever the hook left in abort.
        response.WriteFlag(abort || failure != nullptr);
        answer = true;
        break;
      }
      case CALLBACK_STEPPROGRESS: {
        const std::string step = reply->ReadText();
        const int32_t percent = reply->ReadValue<int16_t>();
        if (reports.SteppedProgress)
          RunHook(failure, [&] { reports.SteppedProgress(step, percent); });
        break;
      }
      case CALLBACK_LOG: {
        const std::string text = reply->ReadText();
        if (reports.Log) RunHook(failure, [&] { reports.Log(text); });
        break;
      }
      case CALLBACK_DATALOST: {
        const int32_t cause = reply->ReadValue<uint8_t>();
        const std::string context = reply->ReadText();
        bool doContinue = reply->ReadFlag();
        bool stopAsking = reply->ReadFlag();
        if (reports.DataLost)
          RunHook(failure, [&] { reports.DataLost(cause, context, stopAsking, doContinue); });
        // The answer carries doContinue before stopAsking, the reverse of the hook's argument
        // order; after a failure the first is false.
        response.WriteFlag(doContinue && failure == nullptr);
        response.WriteFlag(stopAsking);
        answer = true;
        break;
      }
      default:
        // A kind this request never asks for: "no", so that the server goes on.
        response.WriteValue<uint8_t>(0);
        answer = true;
        break;
    }
    if (answer) {
      TRemoteSession::TRequest back = session.Begin(REQUEST_CALLBACKRESPONSE);
      back.Message().SwapWith(response);
      back.Send();
    }
    reply = &request.Continue();
  }
  // The hook's exception takes precedence over the final reply, even one that carries an error
  // code.
  if (failure) std::rethrow_exception(failure);
  return *reply;
}

}  // namespace tb
