<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>TAboutBox</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>THelpDlg</name>
    <message>
        <source>バージョン情報(&amp;A)...</source>
        <translation>&amp;About...</translation>
    </message>
</context>
<context>
    <name>TMainFm</name>
    <message>
        <source>Close the seam at the tile&apos;s edges: the turn is evened out over the tile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seamless</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find angle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Degrees to look for: Enter lists the nearest tiles, Down moves into them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>degrees</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>幅  </source>
        <translation>Width  </translation>
    </message>
    <message>
        <source>高さ</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>面積</source>
        <translation>Copies</translation>
    </message>
    <message>
        <source>Drag to move the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Angle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copies</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seam</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gap</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Empty pixels right of and below every copy of the picture: N, or N across and M down as NxM; Enter lists the tiles with the gap</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The gap&apos;s colour</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>skewpave::TFindPanel</name>
    <message>
        <source>Seam offset: %1 px</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nearest to %1°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type the angle to look for in degrees, such as 18.4.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is not an angle: type it in degrees as a number, such as 18.4.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough memory to look for tiles.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This picture has no tile with sides of at most %1 pixels.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>skewpave::THelpDlg</name>
    <message>
        <source>Ｓｋｅｗｐａｖｅ は画像を斜めに貼り付ける
為のタイルパターンを作成します。

ＦｉｌｅＯｐｅｎボタンを押して任意のＢＭＰ
ファイルを選択し、右の一覧表から任意の角度
のデータを選択して下さい。  Ｓａｖｅボタン
で表示しているタイルパターンをＢＭＰファイ
ルとして保存する事が出来ます。</source>
        <translation>Skewpave makes tile patterns for
laying a picture at an angle.

Press the FileOpen button, choose any
BMP file, then choose the data of any
angle in the list on the right.  The
Save button saves the tile pattern
shown as a BMP file.</translation>
    </message>
    <message>
        <source>【そのほかの機能】
・読める画像：%1
・保存：BMP、PNG、TIFF、WebP、JPEG を選べます。
&#x3000;JPEG は画素が元のままでなく、透明部分も持てません。
・背景の縮小・拡大：Ctrl+ホイール、Ctrl+－ と Ctrl+＋、
&#x3000;Ctrl+0 で等倍
・Ctrl+C：表示中のタイルをクリップボードにコピー
・画像ファイルをウィンドウにドロップすると開きます。
・キー：Ctrl+O 開く、Ctrl+S 保存、F1 ヘルプ、Ctrl+Q 終了、
&#x3000;一覧では ↑↓ で移動、Enter でタイルを表示
・継ぎ目なし（Ctrl+M）：タイルの縁の継ぎ目をなくします。
・角度検索（Ctrl+F）：角度を入力して Enter を押すと、
&#x3000;その角度に最も近いタイルを一覧にします。
・間隔：N か NxM を入力して Enter を押すと、画像の各コピーの
&#x3000;右と下にその画素数の間隔を空けます（隣のボタンで色）。</source>
        <translation>More
• Reads: %1
• Saves BMP, PNG, TIFF, WebP or JPEG, as chosen
  in the save dialog; JPEG is lossy and holds
  no transparency.
• Background zoom: Ctrl+wheel, Ctrl+minus and
  Ctrl+plus, Ctrl+0 for 1:1
• Ctrl+C copies the tile shown to the clipboard.
• Drop a picture file on the window to open it.
• Keys: Ctrl+O open, Ctrl+S save, F1 help, Ctrl+Q quit;
  in the list ↑↓ move, Enter shows the tile.
• Seamless (Ctrl+M) closes the seam at the tile&apos;s edges.
• Find angle (Ctrl+F): type an angle and press Enter
  to list the tiles nearest to it.
• Gap: type N or NxM and press Enter to leave that many
  pixels right of and below every copy of the picture
  (the button beside it sets their colour).</translation>
    </message>
</context>
<context>
    <name>skewpave::TMainFm</name>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>not enough memory to open this picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no tile to save yet: choose an angle in the list first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving the %1 × %2 tile…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not enough memory to write the tile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot write: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no tile to copy yet: choose an angle in the list first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The %1 × %2 tile is too large for the clipboard: save it as a file instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying the %1 × %2 tile…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough memory to copy the %1 × %2 tile.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seam offset: %1 px</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough memory to show the %1 × %2 tile.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The tile could not be rendered: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>角度：%1  幅：%2  高さ：%3  Size：×%4</source>
        <translation>Angle: %1  Width: %2  Height: %3  Size: ×%4</translation>
    </message>
    <message>
        <source>Background %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved %1 (%2 × %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving %1 was cancelled: nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied the %1 × %2 tile to the clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a picture (Ctrl+O), or drop one on the window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is still being saved. Stop saving and close the window? Nothing will be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The tile is still being copied. Stop copying and close the window?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No recent pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colour profile: embedded, without a name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colour profile: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colour profile: sRGB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colour profile: none (shown as sRGB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution: %1 pixels per inch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution: %1 × %2 pixels per inch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution: not given</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>as stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mirrored left to right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>turned half round</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mirrored top to bottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mirrored over its diagonal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>turned a quarter clockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mirrored over its other diagonal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>turned a quarter anticlockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orientation: %1 by its file, shown as stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orientation: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tile: %1 × %2 pixels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tile: %1 × %2 pixels, %3 × %4 in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tile: %1 × %2 pixels, %3 × %4 cm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Depth: 16 bits a channel (shown with 8)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds 8 bits a channel: the tile is written with 8 (PNG and TIFF keep 16)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gap colour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture is listed without a gap.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The gap takes N or NxM, whole numbers of pixels from 0 to %1 (40, or 40x20 for 40 across and 20 down), not “%2”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A gap of %1 × %2 makes the %3 × %4 picture %5 × %6 pixels: more than a picture may have (%7 on a side, %8 in all).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>skewpave::TPictureFile</name>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>standard input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unsupported format: %1 pictures are not read, as their size cannot be checked before they are decoded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too large: the %1 decoder asked for more memory than a picture of this size needs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>truncated: the %1 picture data ends early</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unsupported variant: this kind of %1 file cannot be decoded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>damaged: the %1 picture data cannot be decoded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>truncated: the picture data ends early; what it lacks shows grey or blurred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>damaged: the picture data has errors; the parts they touch may look wrong</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a FIFO, not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a socket, not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a device, not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open: no such file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open: it is a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open: it is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a picture file: no picture format is known for the name&apos;s extension</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot make a temporary copy: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too large: more than %1 MB, more than any picture within the limits takes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a picture: the content is of no picture format that is read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds a %1 picture, not a %2 picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a %1 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not enough memory for this picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no tile to save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unsupported variant: the %1 decoder reads a picture of %2 × %3 pixels where the header says %4 × %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the picture is empty (%1 × %2 pixels)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too large: %1 × %2 pixels is over the limit of %3 pixels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too large: %1 × %2 pixels, a side may be at most %3 pixels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>damaged: some pixels name colours the palette does not have; they show black</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the colour profile is damaged and is left out; the colours are read as sRGB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>truncated: the picture data ends early; what it lacks is left transparent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too large: decoding this picture of %1 × %2 pixels takes %3 MB beside its pixels, over the limit of %4 MB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>skewpave::TPictureFilters</name>
    <message>
        <source>%1ファイル (%2)</source>
        <translation>%1 files (%2)</translation>
    </message>
    <message>
        <source>画像</source>
        <translation>Picture</translation>
    </message>
</context>
</TS>
