#include "main/QYAnimateLabel.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/core/Dispatch.h"

using platform::DispatchQueue;

// What the counting loop reads on the global queue while the main thread changes it.
struct QYAnimateLabel::Count {
  std::atomic<bool> stop{true};     // no count runs, or the running one must end
  std::atomic<bool> locked{false};  // a loop is counting
  std::atomic<double> currentNum{0};
  std::atomic<double> differ{0};  // the signed step of the running count
};

namespace {

constexpr double kLockRetry = 0.01;

// Whether `format` has exactly one conversion and it takes a double ("%.0fM", "%f", "%5.1e").
bool takesOneDouble(const std::string& format) {
  int conversions = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    }
    if (i < format.size() && format[i] == 'l') ++i;
    if (i >= format.size() || std::string_view("fFeEgGaA").find(format[i]) == std::string_view::npos) return false;
    ++conversions;
  }
  return conversions == 1;
}

// The format filled with the number; a format that does not take exactly one number is shown as
// it is written.
std::string formatNumber(const std::string& format, double value) {
  if (!takesOneDouble(format)) return format;
  char buf[128];
  const int n = std::snprintf(buf, sizeof buf, format.c_str(), value);
  if (n < 0) return format;
  if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

QYAnimateLabel::QYAnimateLabel() : count_(std::make_shared<Count>()) {}

QYAnimateLabel::QYAnimateLabel(const CGRect& frame) : UILabel(frame), count_(std::make_shared<Count>()) {}

QYAnimateLabel::~QYAnimateLabel() { count_->stop = true; }

double QYAnimateLabel::currentNum() const { return count_->currentNum; }

void QYAnimateLabel::stop() { count_->stop = true; }

bool QYAnimateLabel::isStopped() const { return count_->stop; }

void QYAnimateLabel::setCurrentNum(double number) {
  const double shown = count_->currentNum;
  const double differ = count_->differ;
  const bool taken = count_->stop || (differ > 0 && shown < to_) || (differ < 0 && shown > to_);
  if (!taken) return;
  count_->currentNum = number;
  if (textFormat_.empty()) textFormat_ = "%f";
  setText(formatNumber(textFormat_, number));
}

void QYAnimateLabel::animateToDuration(double to, double duration) {
  count_->stop = true;
  to_ = to;
  const double shown = count_->currentNum;
  if (shown == to) return;
  const double differ = shown < to ? unit_ : -unit_;
  count_->differ = differ;
  const double steps = std::trunc((to - shown) / differ);
  const double interval = std::fabs(duration / steps);
  // No whole step to take, or no time to take it in: the target shows at once.
  if (!std::isfinite(steps) || steps == 0 || !std::isfinite(interval) || interval <= 0) {
    setCurrentNum(to);
    return;
  }
  std::weak_ptr<QYAnimateLabel> label = weakSelfAs<QYAnimateLabel>();
  auto count = count_;
  DispatchQueue::global().async([count, label, to, interval] { runCount(count, label, to, interval); });
}

void QYAnimateLabel::runCount(const std::shared_ptr<Count>& count, const std::weak_ptr<QYAnimateLabel>& label,
                              double to, double interval) {
  if (label.expired()) return;
  if (count->locked.exchange(true)) {
    DispatchQueue::global().after(kLockRetry, [count, label, to, interval] { runCount(count, label, to, interval); });
    return;
  }
  count->stop = false;
  countStep(count, label, count->differ > 0, to, interval);
}

void QYAnimateLabel::countStep(const std::shared_ptr<Count>& count, const std::weak_ptr<QYAnimateLabel>& label, bool up,
                               double to, double interval) {
  const double shown = count->currentNum;
  if (up ? !(shown < to) : !(shown > to)) {
    // Target reached. The flag is set before the lock goes, so a loop that takes the lock next
    // never has its own run ended by this one.
    count->stop = true;
    count->locked = false;
    return;
  }
  if (count->stop || label.expired()) {
    count->locked = false;
    return;
  }
  DispatchQueue::main().async([count, label] {
    if (auto me = label.lock()) me->setCurrentNum(count->currentNum + count->differ);
  });
  DispatchQueue::global().after(interval,
                                [count, label, up, to, interval] { countStep(count, label, up, to, interval); });
}
