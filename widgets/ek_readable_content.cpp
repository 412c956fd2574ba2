/*
 * Draws a content handle through EkDrawReadableText, which passes the colour to use: the content's
 * own colour draws the handle as it stands, and another colour draws a recoloured copy.
 */
#include "widgets/ek_readable_content.h"

#include "raster/ek_drawer.h"
#include "raster/ek_drawer_contrast.h"

void EkDrawReadableContent(EkDrawer* drawer, const EkContentHandle& content, const EkRect& rect, const EkRect& inkBox) {
  const EkContentData* data = content.Get();
  if (data == nullptr || drawer == nullptr) return;
  const EkColor preferred = data->textColorIndex == -1 ? data->textColor : drawer->GetColor(data->textColorIndex);
  EkDrawReadableText(
      drawer, inkBox, preferred,
      [&](EkColor color) {
        if (color.r == preferred.r && color.g == preferred.g && color.b == preferred.b) {
          content.Draw(drawer, rect);
          return;
        }
        // The copy is made unique before its colour changes, so the caller's content keeps its
        // own.
        EkContentHandle recoloured = content;
        recoloured.MakeUnique();
        recoloured->textColorIndex = -1;
        recoloured->textColor = {color.r, color.g, color.b, preferred.a};
        recoloured.Draw(drawer, rect);
      },
      false);
}
