// Loads a filter module at run time, the way any host application does, and finds its exports
// by name.
#pragma once

#include <memory>
#include <string>

#include "interface/exports.h"
#include "interface/handles.h"

namespace host {

class FilterModule {
 public:
  // None when the module cannot be loaded or lacks GetFilterInfo; *error then says why.
  static std::unique_ptr<FilterModule> open(const std::string& path, std::string* error);
  ~FilterModule();
  FilterModule(const FilterModule&) = delete;
  FilterModule& operator=(const FilterModule&) = delete;

  const std::string& path() const { return path_; }
  HMODULE handle() const { return handle_; }
  // A new reference to the same module, released by whoever takes it (a format entry).
  HMODULE retain() const;

  GetFilterInfoFn getFilterInfo = nullptr;
  GetFileInfoFn getFileInfo = nullptr;  // each may be none when the module lacks the export
  LoadImageDataFn loadImageData = nullptr;
  SaveImageDataFn saveImageData = nullptr;

 private:
  FilterModule(std::string path, HMODULE handle);
  std::string path_;
  HMODULE handle_;
};

}  // namespace host
