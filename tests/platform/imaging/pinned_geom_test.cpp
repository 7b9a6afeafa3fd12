// The geometry operations (rotation, shear, resize, resample) and colour
// resolution on small pictures of each depth, pinned by a hash: a faster
// way of computing them must give the same bytes, palette, depth and flags.
// QM_PRINT_PINS=1 prints the table.
#include "pinned.h"

namespace {

using namespace pinned;

// These three values are baked into each hash of the table below, so changing one means taking the
// whole table again. The vertical resolution of 200 differs from the 300 across, and the hash
// covers both, so an operation that swaps the two, or stops swapping them, changes its hash even
// when the pixels stay the same.
const Style kStyle = {0x9E3779B9u, 200, true};

// The angle counts whole degrees, and the rows with resize 0 are the ones named as keeping the
// size. Both values are captured by copy, because the returned Op is stored in the table and runs
// long after these parameters are gone. The same holds for the other builders here.
Op Rotate(L_INT angle, L_INT resize) { return [=](IMGBITMAP *b) { return L_RotateBitmap(b, angle, resize); }; }
// The angle counts hundredths of a degree, unlike that of Rotate: 1250 is the row named 12.5 and 1
// is the row named 0.01. A horizontal of 1 shears along the rows, 0 along the columns.
Op Shear(L_INT angle, L_INT horizontal)
{
    // The last argument is the same for each shear row, so the pins hold for this one value only.
    return [=](IMGBITMAP *b) { return L_ShearBitmap(b, angle, horizontal, 0xFFFFFF); };
}
// The sizes in the table move each axis on its own: from 37x23, 18x11 shrinks both, 74x46 doubles
// both exactly, 50x9 widens while it flattens, and 3x40 does the reverse.
Op Size(L_INT w, L_INT h) { return [=](IMGBITMAP *b) { return L_SizeBitmap(b, w, h); }; }
// Takes three of the sizes that Size takes, and their hashes differ between the two, so one
// operation can't stand in for the other. The 37x23 row asks for the size the picture already has:
// the 24 and 32 bit kinds keep the hashes of an unchanged picture, while 8 colour, 4 colour and 16
// bit get the hashes of the row that converts to 24 bits BGR.
Op Resample(L_INT w, L_INT h) { return [=](IMGBITMAP *b) { return L_ResampleBitmap(b, w, h); }; }
// The row names give the meaning of the numbers: flags 1 is a fixed palette, 2 an optimised one
// and 10 (8 + 2) an optimised one with the system colours; for 24 bits, flags 4 gives BGR and 0
// gives RGB. Methods run from 0 for none to 6 for Jarvis.
Op ColorRes(L_INT bits, L_UINT flags, LONG method)
{
    // The picture is both source and destination, so the result replaces it, and Hash then reads
    // the new depth, order and palette from the same record.
    return [=](IMGBITMAP *b) {
        // The method has no parameter of its own in the call below; it goes in through the record
        // and so must be set first. Hash doesn't read this field, so the value left behind doesn't
        // touch the pin.
        b->lDitheringMethod = method;
        return L_ColorResBitmap(b, b, bits, flags, nullptr, 0, nullptr, nullptr);
    };
}

// The table is built on the first call and then kept for the rest of the program, so the reference
// stays valid and each thread count runs the very same Op objects.
const std::vector<Pin> &Pins()
{
    // The eight hashes of a row follow the order of kKinds, from 24 BGR to 16 bit. Some rows must
    // agree: 270 with -90, 90 with -270 when both keep the size, and 180 with and without
    // resizing, since a half turn fits the same frame. The rows for 359 degrees and for a shear of
    // 0.01 also agree: so small a turn moves no pixel of a 37x23 picture. A new value for one row
    // of such a pair alone means that the two have come apart.
    static const std::vector<Pin> pins = {
        {"rotate 90", Rotate(90, 1),
            {0x0bfdf55aa14607a8, 0xe2d51b4898e1046a, 0x2dab15932d5e1c31, 0xd4da1d08359fcf09,
             0x3b20704e1eb31909, 0xd23b6f45b9f19289, 0x846f56446f3e69c6, 0x929ce8e866914791}},
        {"rotate 180", Rotate(180, 1),
            {0x850a427d19b99c44, 0xcff6cc9f7218ddbe, 0x7d089bc869bc507d, 0x8c0386afb6829821,
             0xb93d2b385146b221, 0xd334171e98f78ea6, 0xd757bb6d3510ced7, 0xbc4668abeb15a1e9}},
        {"rotate 270", Rotate(270, 1),
            {0x8e9058b861cf30ac, 0x8c0a4e6386bf2fae, 0xc25afe34686f6161, 0x20a2b74fe8260a19,
             0x86e90a95d1395419, 0x3d491a5ecf439891, 0x45f5d8c49959edb4, 0x968f87b052085505}},
        {"rotate -90", Rotate(-90, 1),
            {0x8e9058b861cf30ac, 0x8c0a4e6386bf2fae, 0xc25afe34686f6161, 0x20a2b74fe8260a19,
             0x86e90a95d1395419, 0x3d491a5ecf439891, 0x45f5d8c49959edb4, 0x968f87b052085505}},
        {"rotate 90 keeping the size", Rotate(90, 0),
            {0x826c3e88b5d90461, 0x1be8d157173c0755, 0x633dd799dd2e3515, 0xc344d8523d9ac647,
             0x7f46652be92145bf, 0xb30d3330071037f1, 0x13c376358b8121a1, 0x7577255f576bc5dd}},
        {"rotate 180 keeping the size", Rotate(180, 0),
            {0x850a427d19b99c44, 0xcff6cc9f7218ddbe, 0x7d089bc869bc507d, 0x8c0386afb6829821,
             0xb93d2b385146b221, 0xd334171e98f78ea6, 0xd757bb6d3510ced7, 0xbc4668abeb15a1e9}},
        {"rotate -270 keeping the size", Rotate(-270, 0),
            {0x826c3e88b5d90461, 0x1be8d157173c0755, 0x633dd799dd2e3515, 0xc344d8523d9ac647,
             0x7f46652be92145bf, 0xb30d3330071037f1, 0x13c376358b8121a1, 0x7577255f576bc5dd}},
        {"rotate 17", Rotate(17, 1),
            {0x543bfe67814fdd49, 0x7968481f81f4c03f, 0xc61265b895b2deba, 0x8d27ffcfef292ddf,
             0xc444bbea7e2430b1, 0x058ca557922a9465, 0x6398f1091c179156, 0xb185b03f6e362710}},
        {"rotate 17 keeping the size", Rotate(17, 0),
            {0xd128513eae623727, 0x94cb3f8ec8768a76, 0xbfbead9609382545, 0xfba1468f94a85f05,
             0x3d503f144855ea69, 0x9c57dfec4836f636, 0x4489f75fb4552137, 0xa7ba2e0f9d63005c}},
        {"rotate -17", Rotate(-17, 1),
            {0xfcb61c1e550a24f1, 0x713db15829b40b18, 0xb586efd3fde31a17, 0x6b7bca36fedc7865,
             0xfddfa167e0077527, 0x8cd3a9a090d62897, 0x4fac044ab81a3af2, 0x136dee062698ae2f}},
        {"rotate 45", Rotate(45, 1),
            {0xee82a9c65102e1d0, 0x6bb884e3c5fc7205, 0x267b0ef28a3610e2, 0x55b2ecb9ca0754a6,
             0x54e08843ad6f31a8, 0xd13649b3dbdeeadf, 0x4e21e464771a704f, 0x49744d2d3ae4d6e9}},
        {"rotate 200", Rotate(200, 1),
            {0xf77b3285f7aa7e07, 0xd41bb39084e72603, 0x82314fe183f84fbb, 0x6f9f166523c7a8c2,
             0x89b312825f62c242, 0x321de3d6c920601c, 0x3e3729aa11c8361d, 0x8cbfca2e8092b36c}},
        {"rotate 359 keeping the size", Rotate(359, 0),
            {0x0bfe269a205777e8, 0xab98c28397fbae3a, 0xa43d9d2d6d2e8a6d, 0x477dc7a84282f689,
             0x74b76c30dd471089, 0x0f918a6b210d69ac, 0xb98b3cd10aedf980, 0xe919fbbc9bc14f25}},
        {"shear 12.5 horizontal", Shear(1250, 1),
            {0x80cc644eec99e364, 0x96096dbc62469b9e, 0x83df078b5fbd07d3, 0x659c545fce2a80cc,
             0x4ce4e79808b8c369, 0xcdddd55e22d4fca4, 0x1c95419663c92dff, 0xf2358047ae79c06c}},
        {"shear -12.5 horizontal", Shear(-1250, 1),
            {0x02cb2dbb628dbcbe, 0x2d8d8b1c5f3f4bc8, 0x4204c2f868bfcdcb, 0x3ab0c6d12b2431f4,
             0xe2ab794349f43a05, 0xfc4c56310bf47b22, 0xa79fbef4b73aef3a, 0x29f3eee5935b21c0}},
        {"shear 30 vertical", Shear(3000, 0),
            {0x0f797e71ebeca38a, 0x6263b28441777994, 0x807f4e337f49742b, 0x0db23e709848e888,
             0xe280f680ea182f6f, 0x460c6ab141a3e6c9, 0xdd65759dd4abf85f, 0x66bf6a68663bf680}},
        {"shear -45 vertical", Shear(-4500, 0),
            {0x1fa454c97cd526ce, 0x860f9d2fea896738, 0x63e927b42760d0fd, 0xc351f9d930a34757,
             0x13ed88a2ddb0d8ef, 0xa5ebae55e0bd229e, 0xfdc5c2988f820a32, 0xcc1144d8d424761d}},
        {"shear 0.01 horizontal", Shear(1, 1),
            {0x0bfe269a205777e8, 0xab98c28397fbae3a, 0xa43d9d2d6d2e8a6d, 0x477dc7a84282f689,
             0x74b76c30dd471089, 0x0f918a6b210d69ac, 0xb98b3cd10aedf980, 0xe919fbbc9bc14f25}},
        {"size 18x11", Size(18, 11),
            {0xaee4a82f8a03d226, 0x459ffed24fe42f2a, 0x89c77bdd68f1d265, 0x222890adf3dc2759,
             0x1b32a4ca5eef4e59, 0x51be0e09a9d210dc, 0xf5f556903ea36dee, 0x280e3ebc98a975a1}},
        {"size 74x46", Size(74, 46),
            {0x70c87ea24a308c3e, 0x9cade8c34002aec3, 0x95d7b6acf0c58aa7, 0x30f2f602fe557f87,
             0xcc3e7377e52ba487, 0x5bcf18ab1c1fec5d, 0x6bf2b6b44a74a899, 0x309b8d8ca0dd5e3f}},
        {"size 50x9", Size(50, 9),
            {0xb55b489f5ec92dd3, 0x94843333af267be8, 0x8513ad7c2821c928, 0xa2a9c16192792242,
             0x925a5160d8866a42, 0x5dce24fd98650c84, 0xda8bd4d46b965f9c, 0x084657031a0bb6f3}},
        {"size 3x40", Size(3, 40),
            {0xa5359ee5835990ee, 0x4af662c558d653c8, 0xb4ae3a9ff7b2eb9c, 0x75dc76c1262e3a58,
             0x5cc34328dc9ea858, 0x48065cf47ef04a4c, 0xcda71c97d7914a9a, 0x6b0c430ce652c166}},
        {"resample 18x11", Resample(18, 11),
            {0x21276698e47ec662, 0x7141b9780e17b3f1, 0x2b9e2efc5b3e773e, 0xf432c2b15742f2cb,
             0xedacd734d63de435, 0xa00278fce6ca5422, 0x7d3abb630ff684c7, 0x2b1c688bf7a54071}},
        {"resample 74x46", Resample(74, 46),
            {0xf396193a550d1a72, 0xe7417ebc66560f55, 0xe4398e6cc37f3e17, 0xec1705449039b957,
             0x85366266a1c643b6, 0x69d31d46fcf3982f, 0x0b6fcc6ac39563ef, 0x0cae520eb983a1ea}},
        {"resample 50x9", Resample(50, 9),
            {0xeaecff9b7d95fd1b, 0xdd976a758e39d325, 0x11940761ffe3c640, 0x3ef13e2c13c081a6,
             0x33c714cc6a19f533, 0xb968885182c5a8fe, 0x2a36b54edb0bd5ec, 0xccf0891d4de399cd}},
        {"resample 3x2", Resample(3, 2),
            {0x0508c3d8b03096f5, 0x501e39639bee3a13, 0x168597017dcb75e7, 0x88be925bac69497f,
             0x5a15adfa312edd2e, 0x09ab26331b09c6aa, 0xe9fd012631a92289, 0xc2f8070be5277e9d}},
        {"resample 37x23", Resample(37, 23),
            {0x0bfe269a205777e8, 0xab98c28397fbae3a, 0xa43d9d2d6d2e8a6d, 0xb8508f5b642f55ce,
             0x086359848cf814e1, 0x4afac4a343fb9fd2, 0x6f76f8041da3c2ff, 0x1441bf8eb676781f}},
        {"resample 111x5", Resample(111, 5),
            {0x323c97723f19d4e7, 0xaf01a9e185f8eb8d, 0xd628693d88a62441, 0xd9b8a6f4a42efb0c,
             0x3a37330a452f2d60, 0x415ae6155f6ce93d, 0x97ae11739f520cbf, 0x8b7daba7217a9955}},
        {"colour res 1 bit fixed Floyd-Steinberg", ColorRes(1, 1, 1),
            {0xa059877a7e19a0b5, 0x1e9be6e4d5c1fcc9, 0x94c2035e7c29c5e0, 0x7b9368a546a7e7b4,
             0x1fbacacc3b7c84b8, 0x005ed0245521c7f7, 0xb98b3cd10aedf980, 0x3f384163a5c10da9}},
        {"colour res 1 bit fixed none", ColorRes(1, 1, 0),
            {0xb256f2bc7d1cfda8, 0x1cdd78626531645d, 0x280a49cfac094235, 0x5514203b5304c473,
             0x6e5c197dab6d7369, 0x642967adefef7879, 0xb98b3cd10aedf980, 0x4a017cda2b94924a}},
        {"colour res 1 bit optimised Jarvis", ColorRes(1, 2, 6),
            {0xd16f2e75bf2d0db8, 0x659472bb60d1d4c6, 0xa80f1b53cb1d9be3, 0xa84a81aae475b06d,
             0xb0a5752019b9f3af, 0xac4beb1d2bf09aad, 0x83c6ada326fa6419, 0x711733bf13cf407a}},
        {"colour res 4 bits fixed Stucki", ColorRes(4, 1, 2),
            {0xc9be78288f183a14, 0xf4222d34f9f95a87, 0xc753dc43e873c448, 0x704f96045d51ff8a,
             0xe17e2c0c393854a7, 0x2d31513c5f557771, 0xc4fdae5590f07631, 0x46e00d826fb7e0cf}},
        {"colour res 4 bits optimised system Burkes", ColorRes(4, 10, 3),
            {0x232052d581dc7e60, 0x21687c801292b050, 0xc16bb381b078d46a, 0x5e1758c70d7810e4,
             0x93b8ee587bf8c59f, 0xc526347a0cd04157, 0xc4fdae5590f07631, 0x9540ffec9c36cefd}},
        {"colour res 8 bits fixed Floyd-Steinberg", ColorRes(8, 1, 1),
            {0x7b9b386b5df10d08, 0xd76dbfe3acf8a858, 0xb149c7b635514ba4, 0x956d627d0e214939,
             0x3de256d35e405cb3, 0x41a66fb73ee883ae, 0x672110e77865aeb7, 0xa83a682f080d71b2}},
        {"colour res 8 bits optimised Floyd-Steinberg", ColorRes(8, 2, 1),
            {0x0be7e2b0c27053e1, 0x22e193d870ac1095, 0x43cce7a05f552062, 0xc160c74fcc64307b,
             0xc79f0c18f8ae86ae, 0x849feae813e99403, 0x5914383c0ae9e4d7, 0x64a1bf2be63ef46b}},
        {"colour res 8 bits optimised Sierra", ColorRes(8, 2, 4),
            {0x9b7daf943a475c17, 0x324857145835be64, 0x8017f28f32850007, 0x577da72855e0b60a,
             0x721cbbc91874b791, 0x92c10d3b05f99d3b, 0x5914383c0ae9e4d7, 0x9278d9418e534d20}},
        {"colour res 8 bits fixed Stevenson-Arce", ColorRes(8, 1, 5),
            {0x88dc9a363a86302b, 0xfa5dd424ab9b7485, 0xe91bebbd0fc2a0fd, 0xdaa4fbd044c1049f,
             0x376cb95131cbf161, 0x10cb4037221ed826, 0x672110e77865aeb7, 0x9e23ef4a6d9057f7}},
        {"colour res 8 bits optimised none", ColorRes(8, 2, 0),
            {0x14bf30ca87d246a7, 0xf28a652f43daa11a, 0x600eb8e70adbff17, 0x577da72855e0b60a,
             0x721cbbc91874b791, 0x92c10d3b05f99d3b, 0x5914383c0ae9e4d7, 0x38b993d082b5f63c}},
        {"colour res 16 bits", ColorRes(16, 0, 0),
            {0xa3754a99023d9cac, 0x4a6173acdd83be88, 0x422c087b1855174c, 0x82c84ef84e02ba89,
             0x24a8205501aa116d, 0xd49e622b4dd82110, 0x347dbb6d22b478e9, 0xe919fbbc9bc14f25}},
        {"colour res 24 bits BGR", ColorRes(24, 4, 0),
            {0x0bfe269a205777e8, 0xbcd16ef3a58b70f9, 0x72331d844955ec86, 0x674e4a8e14a627d3,
             0x086359848cf814e1, 0x4afac4a343fb9fd2, 0x2f238e030f2d8b7c, 0x1441bf8eb676781f}},
        {"colour res 24 bits RGB", ColorRes(24, 0, 0),
            {0x65e7e4224c094263, 0xab98c28397fbae3a, 0x12014dd5147ff7e1, 0x86e821e7470d4e68,
             0x5213e72d98745296, 0xb5f7f881874dc799, 0x5d8db89603e92d8f, 0xaeff02ca0c6117ac}},
        {"colour res 32 bits", ColorRes(32, 0, 0),
            {0x7add77ec78355e2f, 0xeceeb45df3c7ef76, 0xa43d9d2d6d2e8a6d, 0x609e2242d9bf01ee,
             0xf7f5ac608a55fd00, 0x790a0bbaf509a363, 0x5f5a1fe16a0dee21, 0x3d70d73c83eb912c}},
    };
    return pins;
}

}  // namespace

// Shares its suite name with the test in pinned_test.cpp, so the test names have to differ if both
// are linked into one program.
TEST(ImagingPinned, GeometryAndColourResolutionGiveTheirPinnedBytes)
{
    // Each pin gets a freshly made picture for each kind and thread count, so the rows don't
    // depend on their order. A wrong hash is reported and the run goes on, while an operation that
    // returns anything but LSUCCESS ends it.
    CheckPins(Pins(), kStyle);
}
