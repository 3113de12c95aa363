// The library MissingDependencyLogic.cpp is linked against.
extern "C" __attribute__((visibility("default"))) int ZelkLogicDependencyValue() { return 1; }
