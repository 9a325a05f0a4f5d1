#pragma once

#include "framework/graphics/Painter.h"
#include "framework/graphics/ShaderManager.h"
#include "support/GraphicsTest.h"

// The painter on the harness's viewport, writing alpha so that frames read
// back whole; script shaders are dropped after each test.
class PainterFixture : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_painter->setResolution(DefaultViewport);
        g_painter->setAlphaWriting(true);
    }

    void TearDown() override
    {
        if (!IsSkipped())
            g_shaders.clear();
        GraphicsTest::TearDown();
    }
};
