// skewpave-decoder: decodes one picture for skewpave and skewpave-cli in a
// sandbox of its own; not meant to be run by hand.
#include "decoder/DecoderChild.h"

int main(int argc, char* argv[]) { return skewpave::TDecoderChild::Main(argc, argv); }
