#include "framework/ui/UIWidget.h"

UIWidget::UIWidget() = default;

UIWidget::~UIWidget() = default;
