# Warnings for every target of the project, linked as an INTERFACE library.
add_library(lorq_warnings INTERFACE)
target_compile_options(lorq_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wno-invalid-offsetof
  $<$<BOOL:${LORQ_WERROR}>:-Werror>)
