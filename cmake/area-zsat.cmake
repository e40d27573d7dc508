# The SAT solver's propagation and analysis loops gain from full optimisation.
target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
