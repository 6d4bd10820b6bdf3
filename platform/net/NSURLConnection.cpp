/*
 * Runs one HTTP request on the shared curl engine and turns what the engine reports into delegate
 * messages, handed over one at a time on a chosen queue. start() copies the request into a
 * transfer whose two callbacks feed deliver(), which appends to the mailbox and queues a drain
 * only if none is pending; the drain then calls the delegate until the box is empty. The
 * connection's flags, queue and engine id are guarded by m_, the mailbox by its own mutex, and the
 * two are not held together. Neither is held while the delegate runs, so it may call cancel() from
 * a message.
 */
#include "platform/net/NSURLConnection.h"

#include <deque>
#include <utility>

#include "platform/net/CurlEngine.h"

// The messages on their way to the delivery queue, in the order the transfer made them. At most
// one drain is queued at a time, so the delegate hears them one after the other even on a
// concurrent queue.
struct NSURLConnection::Mailbox {
  struct Letter {
    std::string selector;
    Id argument;
  };
  std::mutex m;
  std::deque<Letter> letters;
  // True from the moment a drain is queued until that drain finds the box empty. Both changes
  // happen under m, so a letter pushed meanwhile is either taken by the running drain or queues a
  // new one.
  bool drainQueued = false;
};

std::shared_ptr<NSURLConnection> NSURLConnection::initWithRequestDelegateStartImmediately(
    const std::shared_ptr<NSURLRequest>& request, const Id& delegate, bool startImmediately) {
  auto connection = std::make_shared<NSURLConnection>(Passkey(), request, delegate);
  if (startImmediately) connection->start();
  return connection;
}

std::shared_ptr<NSURLConnection> NSURLConnection::connectionWithRequestDelegate(
    const std::shared_ptr<NSURLRequest>& request, const Id& delegate) {
  return initWithRequestDelegateStartImmediately(request, delegate, true);
}

NSURLConnection::NSURLConnection(Passkey, std::shared_ptr<NSURLRequest> request, const Id& delegate)
    : request_(std::move(request)), delegate_(delegate), mailbox_(std::make_shared<Mailbox>()) {}

void NSURLConnection::setDelegateQueue(platform::DispatchQueue* queue) {
  std::lock_guard<std::mutex> g(m_);
  if (!started_) queue_ = queue;
}

void NSURLConnection::start() {
  auto self = std::static_pointer_cast<NSURLConnection>(NSObject::self());
  {
    std::lock_guard<std::mutex> g(m_);
    if (started_ || cancelled_ || !self) return;
    started_ = true;
    if (!queue_) queue_ = &platform::DispatchQueue::current();
  }
  if (!request_ || request_->URL.empty()) {
    deliver(NSURLConnectionDataDelegate::didFailWithError, makeURLError(NSURLError::BadURL));
    return;
  }
  platform::net::TransferRequest t;
  t.method = request_->HTTPMethod;
  t.url = request_->URL;
  t.headers = request_->headers;
  t.body = request_->HTTPBody;
  t.multipart = request_->multipart;
  t.parts = request_->parts;
  t.timeoutSeconds = request_->timeoutInterval;
  t.maxResponseBytes = maxResponseBytes;
  // The engine keeps the connection alive until the transfer has ended, as the platform's run
  // loop keeps a running connection.
  t.onBodyPiece = [self](const char* bytes, std::size_t length) {
    // The bytes are copied because the message is read later, on the delivery queue, after this
    // callback has returned.
    self->deliver(NSURLConnectionDataDelegate::didReceiveData, NSData::make(std::string(bytes, length)));
  };
  const std::string url = request_->URL;
  auto done = [self, url](platform::net::TransferResult r) {
    if (r.cancelled) return;
    if (const long long code = NSURLErrorCodeForTransfer(r); code != 0)
      self->deliver(NSURLConnectionDataDelegate::didFailWithError, makeURLError(code, url, r.curlError));
    else
      self->deliver(NSURLConnectionDataDelegate::didFinishLoading, nullptr);
  };
  const auto id = platform::net::CurlEngine::instance().submit(std::move(t), std::move(done));
  bool cancelNow = false;
  {
    std::lock_guard<std::mutex> g(m_);
    // Storing the id and reading cancelled_ under one lock closes a gap: a cancel() that ran
    // earlier saw id 0 and could not reach the engine, so start() does it below, while a later one
    // finds the id.
    engineId_ = id;
    cancelNow = cancelled_;  // cancelled from another thread while it was being submitted
  }
  if (cancelNow) platform::net::CurlEngine::instance().cancel(id);
}

void NSURLConnection::cancel() {
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> g(m_);
    if (cancelled_) return;
    cancelled_ = true;
    id = engineId_;
  }
  {
    std::lock_guard<std::mutex> g(mailbox_->m);
    mailbox_->letters.clear();
  }
  if (id) platform::net::CurlEngine::instance().cancel(id);
}

void NSURLConnection::deliver(const std::string& selector, const Id& argument) {
  auto self = std::static_pointer_cast<NSURLConnection>(NSObject::self());
  if (!self) return;
  platform::DispatchQueue* queue = nullptr;
  {
    std::lock_guard<std::mutex> g(m_);
    if (cancelled_) return;
    queue = queue_;
  }
  {
    std::lock_guard<std::mutex> g(mailbox_->m);
    mailbox_->letters.push_back({selector, argument});
    if (mailbox_->drainQueued) return;
    mailbox_->drainQueued = true;
  }
  queue->async([self] {
    for (;;) {
      Mailbox::Letter letter;
      {
        std::lock_guard<std::mutex> g(self->mailbox_->m);
        if (self->mailbox_->letters.empty()) {
          self->mailbox_->drainQueued = false;
          return;
        }
        letter = std::move(self->mailbox_->letters.front());
        self->mailbox_->letters.pop_front();
      }
      {
        std::lock_guard<std::mutex> g(self->m_);
        if (self->cancelled_) continue;  // dropped: cancel() emptied the box, this one slipped in
      }
      // Looked up afresh for each letter. If the delegate goes away midway, the remaining letters
      // are still popped and skipped, so the drain reaches the empty box and resets drainQueued.
      Id delegate = self->delegate_.lock();
      if (!delegate || !delegate->respondsToSelector(letter.selector)) continue;
      std::vector<Id> args{self};
      // didFinishLoading comes with a null argument, so its message carries the connection alone.
      if (letter.argument) args.push_back(letter.argument);
      delegate->performSelector(letter.selector, args);
    }
  });
}
