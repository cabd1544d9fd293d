/*
 * Fills one cursor from a node of the cursor file and fetches its image from a resource manager by
 * section and image name.
 */
#include "dialogs/TarnwoodCustomCursor.h"

#include "engine/core/base/StringUtils.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"

using namespace Ov2;

void TarnwoodCustomCursor::SetupFromProperties(const PropertyNode* node)
{
    if (!node)
        return;
    if (node->HasChild("name"))
        m_Name = node->GetString("name");
    if (node->HasChild("image"))
        m_Image = node->GetString("image");
    if (node->HasChild("section"))
        m_Section = node->GetString("section");
    // The frame time is read as text and parsed as an integer.
    if (node->HasChild("frametime"))
        m_FrameTime = ParseInt(node->GetString("frametime"));
    // Click particles are on unless a node sets "sparks" false.
    if (node->HasChild("sparks"))
        m_Sparks = node->GetBool("sparks");
    const auto x = node->GetValue("hotspotx");
    const auto y = node->GetValue("hotspoty");
    if (x && y) {
        m_HotspotX = x->GetFloat();
        m_HotspotY = y->GetFloat();
    }
}

std::shared_ptr<Image> TarnwoodCustomCursor::GetImage(ResourceManager& resources) const
{
    return resources.GetSectionImage(m_Section, m_Image);
}
