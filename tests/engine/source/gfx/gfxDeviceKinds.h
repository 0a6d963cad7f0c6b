// Tests that run once on each drawing device: the fixture makes the parameter's device current
// for the test and the software device current again after it.
#pragma once

#include "gfx/gfxDevice.h"

#include <gtest/gtest.h>

#include <string>

inline std::string gfxKindTestName(const ::testing::TestParamInfo<GFXDevice::Kind>& info) {
   return info.param == GFXDevice::Kind::OpenGL ? "OpenGL" : "Software";
}

#define GFX_INSTANTIATE_FOR_EVERY_DEVICE(Suite)                                                            \
   INSTANTIATE_TEST_SUITE_P(Devices, Suite, ::testing::Values(GFXDevice::Kind::Software, GFXDevice::Kind::OpenGL), \
                            gfxKindTestName)
