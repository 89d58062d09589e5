// The forms of the fast paths that this processor runs (imaging/vector_form.h): the scalar one
// everywhere, and SSE2 where the processor has it. The differential tests run each of them.
#pragma once

#include <string>
#include <vector>

#include "imaging/vector_form.h"

namespace vector_forms {

inline std::vector<VectorForm> runHere() {
  std::vector<VectorForm> forms = {VectorForm::scalar};
  if (processorRuns(VectorForm::sse2)) forms.push_back(VectorForm::sse2);
  return forms;
}

inline std::string name(VectorForm form) { return form == VectorForm::sse2 ? "SSE2 form" : "scalar form"; }

}  // namespace vector_forms
