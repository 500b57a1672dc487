// Replaces one imported function of a loaded module for the length of a
// scope, by rewriting the module's import address table: the tests'
// window onto what the component hands the system (Wine's event log, for
// one, stores nothing that could be read back).
#pragma once

#include <windows.h>

namespace comtest {

class ImportPatch {
 public:
  // module: the importing module; dll: the exporting DLL's name (any
  // case); function: the import's name.
  ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement);
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  bool applied() const { return slot_ != nullptr; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace comtest
