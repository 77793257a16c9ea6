#include "editor/TollvaneLookAndFeel.h"

TollvaneLookAndFeel::TollvaneLookAndFeel() = default;
