/*
 * Empty FakeFile type, included by platform/file_io.h from the tests tree.
 */
#pragma once
struct FakeFile {};
