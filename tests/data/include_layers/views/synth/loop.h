/*
 * Empty Loop type, included by the builder tool and the schematic symbol source.
 */
#pragma once
struct Loop {};
