#pragma once
// A downloaded picture that replaces a file of a fixed name whole or not at all. The download
// goes to a temporary file of its own beside the fixed name; install renames it over that name,
// so a reader never sees half a picture and two downloads (of two cores) never write one file at
// once: the last one installed wins. A picture never installed is removed with this object.
//
//   zjmember::ZjPictureFile picture(path);
//   zjexternal::ZjHttpResFile response(picture.temporaryPath());
//   ... perform, response.finish() ...
//   if (completeAnswer && picture.install()) report(path);
#include <string>

namespace zjmember {

class ZjPictureFile {
 public:
  // Creates the temporary file (owner-only) beside the path; temporaryPath() is empty when it
  // could not be created.
  explicit ZjPictureFile(std::string path);
  ~ZjPictureFile();
  ZjPictureFile(const ZjPictureFile&) = delete;
  ZjPictureFile& operator=(const ZjPictureFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& temporaryPath() const { return temporaryPath_; }
  // Renames the temporary file over the path; false when there is none or the rename failed.
  bool install();

 private:
  std::string path_;
  std::string temporaryPath_;
};

}  // namespace zjmember
