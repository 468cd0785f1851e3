/*
 * Empty LineDialog type, included by line.h and the builder tool, whose comments forbid it.
 */
#pragma once
struct LineDialog {};
