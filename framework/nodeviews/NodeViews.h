#pragma once

/** Makes the processing nodes return the views and editors of this layer: the compressor's
    transfer curve, the volume meter's bars and the parameter tree editor. Products call it once
    before they create their processors; calling it again changes nothing. */
void installNodeViews();
