/*
 * Finds the panel code of a clicked control by searching the panel map for its id, then picks the
 * learn mode from the control's kind and the type of click.
 */
#include "ui/nordeditor/NordOverlayLearn.h"

namespace belvarion::nord
{

std::optional<panelmap::Target> panelLearnTarget (faithful::Id id, bool alternate)
{
    int code = 0;

    for (const auto& [c, controlId] : panelmap::codes())
        if (controlId == id)
        {
            code = c;
            break;
        }

    // Code 0 doubles as "not found".
    if (code == 0)
        return std::nullopt;

    panelmap::Target target { code, id, panelmap::press };
    const auto kind = faithful::item (id).kind;

    // Dials are tested first, so an alternate click on one steps down even if it has a SHIFT name.
    if (kind == faithful::Kind::Dial)
        target.mode = alternate ? panelmap::stepDown : panelmap::stepUp;
    else if (alternate && panelmap::shiftName (id).isNotEmpty())
        target.mode = panelmap::shift;
    else if (faithful::isContinuous (kind))
        target.mode = panelmap::continuous;

    return target;
}

} // namespace belvarion::nord
