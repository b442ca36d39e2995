/*
 * Checks that the advice and the network flag for a backend error follow from its family together
 * with its number, and that the family survives a failed task. A table builds errors from the
 * typed codes of each family, or as a plain Error with a bare number, and puts each through Advise
 * and IsNetworkFailure. The second test sends a Storage error through a task and a continuation
 * and reads the family at both ends.
 */
#include "platform/backend/BackendError.h"

#include <gtest/gtest.h>

#include "platform/core/Task.h"

namespace quarvel {
namespace {

TEST(BackendError, TheSameNumberMeansWhatItsFamilySays) {
  const struct {
    const char* name;
    Error error;
    ErrorAdvice advice;
    bool network;
  } kCases[] = {
      {"auth 14: no such account", BackendError(AuthError::UserNotFound, "x"), ErrorAdvice::AskTheUser, false},
      {"documents 14: unavailable", BackendError(DocumentError::Unavailable, "x"), ErrorAdvice::Retry, true},
      {"general 14 is nobody's", Error(14, "x"), ErrorAdvice::GiveUp, false},
      {"auth 19: the network", BackendError(AuthError::NetworkRequestFailed, "x"), ErrorAdvice::Retry, true},
      {"auth 13: wait and retry", BackendError(AuthError::TooManyRequests, "x"), ErrorAdvice::Retry, false},
      {"documents 7: permission", BackendError(DocumentError::PermissionDenied, "x"), ErrorAdvice::AskTheUser, false},
      {"documents 15: data loss", BackendError(DocumentError::DataLoss, "x"), ErrorAdvice::GiveUp, false},
      {"storage 2: no such object", BackendError(StorageError::ObjectNotFound, "x"), ErrorAdvice::GiveUp, false},
      {"storage 11: cancelled", BackendError(StorageError::Cancelled, "x"), ErrorAdvice::Nothing, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Advise(c.error), c.advice);
    EXPECT_EQ(IsNetworkFailure(c.error), c.network);
  }
}

TEST(BackendError, AFaultedTaskKeepsTheFamily) {
  auto task = Task<int>::FromError(BackendError(StorageError::Unauthorized, "no permission"));
  EXPECT_EQ(task.GetError().family, ErrorFamily::Storage);
  // The continuation hands on the whole Error rather than its number or message, since the number
  // alone would lose the family. It may still be running when ContinueWith returns, hence the Wait
  // before its error is read.
  auto next = task.ContinueWith([](const Task<int>& t) -> Task<int> { return Task<int>::FromError(t.GetError()); });
  next.Wait();
  EXPECT_EQ(ErrorFamilyName(next.GetError().family), std::string("storage"));
}

}  // namespace
}  // namespace quarvel
