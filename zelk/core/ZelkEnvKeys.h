// Keys under which the contract layer keeps its logger and its trace
// plugins in the environment; set at the start of its packages, read by
// every check that logs or prints a trace.
#pragma once

#define ZELK_ENV_LOGGER "ezelklogger"
#define ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN "etracezelkchangesonlypluginindex"
#define ZELK_ENV_TRACE_ALL_VARS_PLUGIN "etracezelkallvarspluginindex"
#define ZELK_ENV_TRACE_XML_PLUGIN "etracezelkxmlpluginindex"
