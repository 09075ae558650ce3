// The slideshow with the hopping sprite.
#pragma once

namespace effects {

void slidesLoad();
void slidesShowOpas1();
void slidesDropOpas1();
void slidesShowKaikki();
void slidesIdle();
void slidesStartOpas2();
void slidesDropOpas2();
void slidesShowHomeboy();
void slidesHalt();
void slidesStartSolmu();
void slidesShowIdiot();

}  // namespace effects
