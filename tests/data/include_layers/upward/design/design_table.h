/*
 * Empty DesignTable type, included by synth/vco.h, whose comment forbids knowing it.
 */
#pragma once
struct DesignTable {};
