#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/ui/UIWidget.h"

class UIQrCode;
using UIQrCodePtr = std::shared_ptr<UIQrCode>;

// Shows the QR code of a text as the widget's image, one pixel a module
// around a quiet zone of the stored border.
class UIQrCode : public UIWidget
{
public:
    ~UIQrCode() override;

    // Builds the image with this border; the border is not stored.
    void setCode(const std::string& code, int32_t border);
    void setCodeBorder(int32_t border);
    const std::string& getCode() const { return m_code; }
    int32_t getCodeBorder() const { return m_codeBorder; }

protected:
    void parseCustomStyle(const ZRMLNodePtr& styleNode) override;

private:
    std::string m_code;
    int32_t m_codeBorder = 1;
};
