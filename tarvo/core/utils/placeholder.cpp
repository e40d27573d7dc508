// Placeholder so the core library exists before its first module lands.
namespace tarvo_placeholder { int unused = 0; }
