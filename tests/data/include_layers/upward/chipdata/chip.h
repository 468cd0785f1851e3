/*
 * Empty Chip type, included by values.h, which its comment places below chipdata.
 */
#pragma once
struct Chip {};
