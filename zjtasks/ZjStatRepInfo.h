/*
 * Carries the facts about one request into the statistics table and from there into the upload
 * query. The setters store values unchecked, ZjStatRepTask keeps its own copy, toRow turns that
 * copy into text columns, and fromRow fills a fresh record from a row before buildReportUrl reads
 * it. No lock guards the fields, so a record must not be changed on one thread while another reads
 * it.
 */
#pragma once
#include <cstdint>
#include <string>

// One request-statistics record: which request, to which server, how long it took, how it ended.
// Numbers start at -1 and texts empty, meaning unset.
class ZjStatRepInfo {
 public:
  ZjStatRepInfo() = default;

  void setUrl(const std::string& url) { url_ = url; }
  void setErrorCode(int32_t errorCode) { errorCode_ = errorCode; }
  void setResponseTime(int64_t responseTime) { responseTime_ = responseTime; }
  void setRetryNum(int32_t retryNum) { retryNum_ = retryNum; }
  void setServerIp(const std::string& serverIp) { serverIp_ = serverIp; }
  void setCmdId(int32_t cmdId) { cmdId_ = cmdId; }
  void setDomain(const std::string& domain) { domain_ = domain; }
  void setBType(int32_t bType) { bType_ = bType; }
  void setPlatform(int32_t platform) { platform_ = platform; }
  void setClientVersion(const std::string& clientVersion) { clientVersion_ = clientVersion; }
  void setSdkVersion(const std::string& sdkVersion) { sdkVersion_ = sdkVersion; }
  void setAppName(const std::string& appName) { appName_ = appName; }
  void setUserId(const std::string& userId) { userId_ = userId; }
  void setMac(const std::string& mac) { mac_ = mac; }

  // The text getters return references into the record, so a result is good only until the
  // matching setter runs or the record is destroyed.
  const std::string& getUrl() const { return url_; }
  int32_t getErrorCode() const { return errorCode_; }
  int64_t getResponseTime() const { return responseTime_; }
  int32_t getRetryNum() const { return retryNum_; }
  const std::string& getServerIp() const { return serverIp_; }
  int32_t getCmdId() const { return cmdId_; }
  const std::string& getDomain() const { return domain_; }
  int32_t getBType() const { return bType_; }
  int32_t getPlatform() const { return platform_; }
  const std::string& getClientVersion() const { return clientVersion_; }
  const std::string& getSdkVersion() const { return sdkVersion_; }
  const std::string& getAppName() const { return appName_; }
  const std::string& getUserId() const { return userId_; }
  const std::string& getMac() const { return mac_; }

 private:
  std::string url_;
  // Zero counts as a value here: buildReportUrl sends 0 and leaves the field out at -1.
  int32_t errorCode_ = -1;
  int64_t responseTime_ = -1;
  int32_t retryNum_ = -1;
  std::string serverIp_;
  int32_t cmdId_ = -1;
  std::string domain_;
  // For this field buildReportUrl skips 0 instead, so a record that never set it sends -1.
  int32_t bType_ = -1;
  int32_t platform_ = -1;
  std::string clientVersion_;
  std::string sdkVersion_;
  std::string appName_;
  std::string userId_;
  std::string mac_;
};
