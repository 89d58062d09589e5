// The forms of the fast paths that this processor runs (imaging/vector_form.h): the scalar one
// everywhere, SSE2 and AVX2 where the processor has them. The differential tests run each of them.
#pragma once

#include <string>
#include <vector>

#include "imaging/vector_form.h"

namespace vector_forms {

inline std::vector<VectorForm> runHere() {
  std::vector<VectorForm> forms = {VectorForm::scalar};
  for (VectorForm form : {VectorForm::sse2, VectorForm::avx2}) {
    if (processorRuns(form)) forms.push_back(form);
  }
  return forms;
}

inline std::string name(VectorForm form) {
  switch (form) {
    case VectorForm::scalar: return "scalar form";
    case VectorForm::sse2: return "SSE2 form";
    case VectorForm::avx2: return "AVX2 form";
  }
  return "unknown form";
}

}  // namespace vector_forms
