#pragma once
// The live client of the speed-up portal. It finds the portal that serves the line, reads the
// line's bandwidth and trial time, and starts, keeps alive and stops a speed-up. Each operation
// sends one GET and hands a new reply model to the delegate (a VZBandWidthOperateDelegate) on the
// main thread:
//
//   getPortalInfo -> onGetPortalInforWithResultInfo   (BWProvideServerInfo)
//   getBandWidth  -> onGetBandWidthWithResultInfo     (BandWidthInfoModel)
//   queryTryInfo  -> onTryQueryWithResultInfo         (BandWidthTryInfoModel)
//   update        -> onUpgradeWithResultInfo          (BandWidthBaseInfoModel)
//   keepAlive     -> onKeepAliveWithResultInfo        (BandWidthKeepAliveInfoModel)
//   recover       -> onRecoverWithResultInfo          (BandWidthInfoModel)
//
// Every callback is optional: a delegate hears the ones it overrides. The client's kept state (the
// interface address, the dial account, the last upgrade's user and session, the failure count)
// lives on the main thread: an operation called on another thread moves itself there first.
// A reply that is no object with an "errno", or whose interface address or port is not one,
// is a failed reply (the path of the HTTP client's bad-server-response error, -1011).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"
#include "service/BWProvideServerInfo.h"
#include "service/BandWidthInfoModel.h"
#include "service/BandWidthKeepAliveInfoModel.h"
#include "service/BandWidthTryInfoModel.h"

// Told the portal client's replies, on the main thread. Every callback is optional (does nothing
// unless overridden).
class VZBandWidthOperateDelegate {
 public:
  virtual ~VZBandWidthOperateDelegate() = default;
  virtual void onGetPortalInforWithResultInfo(const std::shared_ptr<BWProvideServerInfo>&) {}
  virtual void onGetBandWidthWithResultInfo(const std::shared_ptr<BandWidthInfoModel>&) {}
  virtual void onTryQueryWithResultInfo(const std::shared_ptr<BandWidthTryInfoModel>&) {}
  virtual void onUpgradeWithResultInfo(const std::shared_ptr<BandWidthBaseInfoModel>&) {}
  virtual void onKeepAliveWithResultInfo(const std::shared_ptr<BandWidthKeepAliveInfoModel>&) {}
  virtual void onRecoverWithResultInfo(const std::shared_ptr<BandWidthInfoModel>&) {}
};

class VZBandWidthOperateRequest : public NSObject {
  VELNORIA_OBJECT(VZBandWidthOperateRequest, NSObject)
 public:
  static std::shared_ptr<VZBandWidthOperateRequest> sharedInstance();

  void getPortalInfo();
  void getBandWidth();
  void queryTryInfo();
  void update();
  void keepAlive();
  void recover();

  // Held weakly.
  std::shared_ptr<VZBandWidthOperateDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<VZBandWidthOperateDelegate>& delegate) { delegate_ = delegate; }

  // The kept state (main thread).
  std::string interface_ip;
  std::string interface_port;
  std::optional<std::string> interface;  // "http://<ip>:<port>" after the first good portal reply
  std::optional<std::string> dial_account;
  std::uint64_t userid = 0;
  std::optional<std::string> sessionid;
  std::int64_t portalFailureTimes = 0;

  // The texts of the synchronous refusals for a missing peer id.
  static constexpr char kBandwidthPeerIdMissing[] = "peerID is empty";
  static constexpr char kPeerIdMissing[] = "peerID == nil";

  // The address as it goes into a URL ("[v6]" for an IPv6 literal); nullopt when the text is no
  // IPv4 or IPv6 literal and no host name. A name whose labels are all numbers (decimal, or "0x"
  // and hex digits) is an IPv4 address in a form that URL parsers widen ("2130706433",
  // "0x7f.1", "0177.0.0.1" all reach 127.0.0.1): only the dotted-decimal literal is taken.
  static std::optional<std::string> interfaceHost(const std::string& address);
  // The port, when the text is a decimal number from 1 to 65535.
  static std::optional<int> interfacePort(const std::string& port);
  // The port of a reply member: a text as above, or a whole number from 1 to 65535 (never a
  // boolean or another kind).
  static std::optional<int> interfacePort(const Id& port);
  // The line's interface address, "http://<host>:<port>", from a portal reply's "interface_ip"
  // (a JSON text, checked as interfaceHost does) and "interface_port" (checked as above); nullopt
  // when either fails its check.
  static std::optional<std::string> interfaceURL(const Id& ip, const Id& port);
  // The HTTP client's bad-server-response error (-1011): what a reply that cannot be used becomes.
  static std::shared_ptr<NSError> badServerResponse();

 private:
  using OnReply = std::function<void(VZBandWidthOperateRequest&, const NSDictionary&)>;
  using OnError = std::function<void(VZBandWidthOperateRequest&, const std::shared_ptr<NSError>&)>;
  bool hopToMain(void (VZBandWidthOperateRequest::*op)());
  // One of the delegate's callbacks.
  template <class Model>
  using Callback = void (VZBandWidthOperateDelegate::*)(const std::shared_ptr<Model>&);
  template <class Model>
  void tell(Callback<Model> callback, const std::shared_ptr<Model>& model);
  std::string commonTail() const;
  // Sends the GET and logs the reply. A usable reply goes to `onReply`; a transport failure, an
  // unusable reply, or (when the request needs the interface) no interface yet goes to `onError`
  // (later, on the main queue). Neither is called once the client is gone. The upgrade and the
  // recover change the line: they go `atMostOnce`, never sent twice by the transport.
  void exchange(bool sharedSession, bool needsInterface, const std::string& url, OnReply onReply, OnError onError,
                bool atMostOnce = false);
  // The usual failure: log the error, its domain text into the model, the callback.
  template <class Model>
  static OnError reportFailure(Callback<Model> callback, std::shared_ptr<Model> model);
  std::weak_ptr<VZBandWidthOperateDelegate> delegate_;
};
