/*
 * Empty Value type, included by the parser and drawing shape headers.
 */
#pragma once
struct Value {};
