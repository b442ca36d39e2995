// A GL renderer on an offscreen context for the renderer's tests; a machine without OpenGL
// skips them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/render/GlRenderer.h"
#include "platform/render/GraphicsContext.h"

namespace quarvel {

class OffscreenRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto context = CreateOffscreenContext();
    if (!context) GTEST_SKIP() << "no offscreen OpenGL context: " << context.GetError().message;
    context_ = std::move(context).Value();
    auto renderer = GlRenderer::Create();
    ASSERT_TRUE(renderer.Ok()) << renderer.GetError().message;
    renderer_ = std::move(renderer).Value();
  }
  void TearDown() override {
    renderer_.reset();
    context_.reset();
  }
  std::unique_ptr<GraphicsContext> context_;
  std::unique_ptr<GlRenderer> renderer_;
};

}  // namespace quarvel
