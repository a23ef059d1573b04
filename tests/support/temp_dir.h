// temp_dir.h -- a scratch directory that a test owns and removes.
#ifndef DRAVI_TESTS_TEMP_DIR_H
#define DRAVI_TESTS_TEMP_DIR_H

#include <cstdlib>
#include <filesystem>
#include <string>

// Makes a uniquely named directory on construction and deletes it with all its contents on
// destruction; copying is disabled so that two objects cannot remove the same directory.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dravi-test-XXXXXX").string();
    char *made = mkdtemp(pattern.data());
    // An empty path marks a failed mkdtemp, and the destructor then removes nothing.
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

#endif  // DRAVI_TESTS_TEMP_DIR_H
