<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>TAboutBox</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>THelpDlg</name>
    <message>
        <source>バージョン情報(&amp;A)...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMainFm</name>
    <message>
        <source>角度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>幅  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>高さ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>面積</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the seam at the tile&apos;s edges: the turn is evened out over the tile</source>
        <translation>タイルの縁の継ぎ目をなくします。回転のずれはタイル全体に振り分けます</translation>
    </message>
    <message>
        <source>Seamless</source>
        <translation>継ぎ目なし</translation>
    </message>
    <message>
        <source>Find angle</source>
        <translation>角度検索</translation>
    </message>
    <message>
        <source>Degrees to look for: Enter lists the nearest tiles, Down moves into them</source>
        <translation>探す角度 (度)。Enter で近いタイルを一覧にし、↓ でその一覧に移ります</translation>
    </message>
    <message>
        <source>degrees</source>
        <translation>度</translation>
    </message>
    <message>
        <source>Drag to move the list</source>
        <translation>ドラッグして一覧を動かせます</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>角度</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>幅 × 高さ</translation>
    </message>
    <message>
        <source>Copies</source>
        <translation>面積</translation>
    </message>
    <message>
        <source>Seam</source>
        <translation>ずれ</translation>
    </message>
    <message>
        <source>Gap</source>
        <translation>間隔</translation>
    </message>
    <message>
        <source>Empty pixels right of and below every copy of the picture: N, or N across and M down as NxM; Enter lists the tiles with the gap</source>
        <translation>画像の各コピーの右と下に空ける画素数：N、または横 N・縦 M なら NxM。Enter で間隔付きのタイルを一覧にします</translation>
    </message>
    <message>
        <source>The gap&apos;s colour</source>
        <translation>間隔の色</translation>
    </message>
</context>
<context>
    <name>skewpave::TFindPanel</name>
    <message>
        <source>Seam offset: %1 px</source>
        <translation>継ぎ目のずれ: %1 ピクセル</translation>
    </message>
    <message>
        <source>Nearest to %1°</source>
        <translation>%1°に近いタイル</translation>
    </message>
    <message>
        <source>Type the angle to look for in degrees, such as 18.4.</source>
        <translation>探す角度を度で入力して下さい (例: 18.4)。</translation>
    </message>
    <message>
        <source>“%1” is not an angle: type it in degrees as a number, such as 18.4.</source>
        <translation>「%1」は角度ではありません。度を単位とする数で入力して下さい (例: 18.4)。</translation>
    </message>
    <message>
        <source>Not enough memory to look for tiles.</source>
        <translation>メモリが足りないため、タイルを探せません。</translation>
    </message>
    <message>
        <source>This picture has no tile with sides of at most %1 pixels.</source>
        <translation>この画像には、幅も高さも %1 ピクセル以下のタイルがありません。</translation>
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
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>skewpave::TMainFm</name>
    <message>
        <source>not enough memory to open this picture</source>
        <translation>メモリが足りないため、この画像を開けません</translation>
    </message>
    <message>
        <source>There is no tile to save yet: choose an angle in the list first.</source>
        <translation>保存するタイルがまだありません。先に一覧から角度を選んで下さい。</translation>
    </message>
    <message>
        <source>Saving the %1 × %2 tile…</source>
        <translation>%1 × %2 のタイルを保存しています…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>not enough memory to write the tile</source>
        <translation>メモリが足りないため、タイルを書き込めません</translation>
    </message>
    <message>
        <source>cannot write: %1</source>
        <translation>書き込めません: %1</translation>
    </message>
    <message>
        <source>There is no tile to copy yet: choose an angle in the list first.</source>
        <translation>コピーするタイルがまだありません。先に一覧から角度を選んで下さい。</translation>
    </message>
    <message>
        <source>The %1 × %2 tile is too large for the clipboard: save it as a file instead.</source>
        <translation>%1 × %2 のタイルはクリップボードには大きすぎます。ファイルに保存して下さい。</translation>
    </message>
    <message>
        <source>Copying the %1 × %2 tile…</source>
        <translation>%1 × %2 のタイルをコピーしています…</translation>
    </message>
    <message>
        <source>Not enough memory to copy the %1 × %2 tile.</source>
        <translation>メモリが足りないため、%1 × %2 のタイルをコピーできません。</translation>
    </message>
    <message>
        <source>Seam offset: %1 px</source>
        <translation>継ぎ目のずれ: %1 ピクセル</translation>
    </message>
    <message>
        <source>Not enough memory to show the %1 × %2 tile.</source>
        <translation>メモリが足りないため、%1 × %2 のタイルを表示できません。</translation>
    </message>
    <message>
        <source>The tile could not be rendered: %1</source>
        <translation>タイルを描けませんでした: %1</translation>
    </message>
    <message>
        <source>Background %1</source>
        <translation>背景 %1</translation>
    </message>
    <message>
        <source>開く</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 は既に存在します。
置き換えますか?</translation>
    </message>
    <message>
        <source>角度：%1  幅：%2  高さ：%3  Size：×%4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels)</source>
        <translation>%1（%2 × %3 ピクセル）</translation>
    </message>
    <message>
        <source>Saved %1 (%2 × %3)</source>
        <translation>%1 を保存しました（%2 × %3）</translation>
    </message>
    <message>
        <source>Saving %1 was cancelled: nothing was written.</source>
        <translation>%1 の保存を取り消しました。何も書き込んでいません。</translation>
    </message>
    <message>
        <source>Copied the %1 × %2 tile to the clipboard.</source>
        <translation>%1 × %2 のタイルをクリップボードにコピーしました。</translation>
    </message>
    <message>
        <source>Open a picture (Ctrl+O), or drop one on the window.</source>
        <translation>画像を開くか（Ctrl+O）、ウィンドウにドロップして下さい。</translation>
    </message>
    <message>
        <source>%1 is still being saved. Stop saving and close the window? Nothing will be written.</source>
        <translation>%1 はまだ保存中です。保存をやめてウィンドウを閉じますか？ 何も書き込まれません。</translation>
    </message>
    <message>
        <source>The tile is still being copied. Stop copying and close the window?</source>
        <translation>タイルはまだコピー中です。コピーをやめてウィンドウを閉じますか？</translation>
    </message>
    <message>
        <source>No recent pictures</source>
        <translation>最近開いた画像はありません</translation>
    </message>
    <message>
        <source>Colour profile: embedded, without a name</source>
        <translation>カラープロファイル: 埋め込み (名前なし)</translation>
    </message>
    <message>
        <source>Colour profile: %1</source>
        <translation>カラープロファイル: %1</translation>
    </message>
    <message>
        <source>Colour profile: sRGB</source>
        <translation>カラープロファイル: sRGB</translation>
    </message>
    <message>
        <source>Colour profile: none (shown as sRGB)</source>
        <translation>カラープロファイル: なし (sRGB として表示)</translation>
    </message>
    <message>
        <source>Resolution: %1 pixels per inch</source>
        <translation>解像度: %1 ppi</translation>
    </message>
    <message>
        <source>Resolution: %1 × %2 pixels per inch</source>
        <translation>解像度: %1 × %2 ppi</translation>
    </message>
    <message>
        <source>Resolution: not given</source>
        <translation>解像度: 指定なし</translation>
    </message>
    <message>
        <source>as stored</source>
        <translation>保存されたまま</translation>
    </message>
    <message>
        <source>mirrored left to right</source>
        <translation>左右反転</translation>
    </message>
    <message>
        <source>turned half round</source>
        <translation>180° 回転</translation>
    </message>
    <message>
        <source>mirrored top to bottom</source>
        <translation>上下反転</translation>
    </message>
    <message>
        <source>mirrored over its diagonal</source>
        <translation>対角線で反転</translation>
    </message>
    <message>
        <source>turned a quarter clockwise</source>
        <translation>時計回りに 90° 回転</translation>
    </message>
    <message>
        <source>mirrored over its other diagonal</source>
        <translation>逆の対角線で反転</translation>
    </message>
    <message>
        <source>turned a quarter anticlockwise</source>
        <translation>反時計回りに 90° 回転</translation>
    </message>
    <message>
        <source>Orientation: %1 by its file, shown as stored</source>
        <translation>向き: ファイルの指定は「%1」、保存されたまま表示</translation>
    </message>
    <message>
        <source>Orientation: %1</source>
        <translation>向き: %1</translation>
    </message>
    <message>
        <source>Tile: %1 × %2 pixels</source>
        <translation>タイル: %1 × %2 ピクセル</translation>
    </message>
    <message>
        <source>Tile: %1 × %2 pixels, %3 × %4 in</source>
        <translation>タイル: %1 × %2 ピクセル、%3 × %4 インチ</translation>
    </message>
    <message>
        <source>Tile: %1 × %2 pixels, %3 × %4 cm</source>
        <translation>タイル: %1 × %2 ピクセル、%3 × %4 cm</translation>
    </message>
    <message>
        <source>Depth: 16 bits a channel (shown with 8)</source>
        <translation>深さ: 1 チャンネル 16 ビット（表示は 8 ビット）</translation>
    </message>
    <message>
        <source>%1 holds 8 bits a channel: the tile is written with 8 (PNG and TIFF keep 16)</source>
        <translation>%1 は 1 チャンネル 8 ビットのため、タイルは 8 ビットで書き出されました（PNG と TIFF は 16 ビットのまま）</translation>
    </message>
    <message>
        <source>Gap colour</source>
        <translation>間隔の色</translation>
    </message>
    <message>
        <source>The picture is listed without a gap.</source>
        <translation>この画像は間隔なしで一覧にします。</translation>
    </message>
    <message>
        <source>The gap takes N or NxM, whole numbers of pixels from 0 to %1 (40, or 40x20 for 40 across and 20 down), not “%2”.</source>
        <translation>間隔は N または NxM、0 から %1 までの整数の画素数です（40、横 40・縦 20 なら 40x20）。「%2」は使えません。</translation>
    </message>
    <message>
        <source>A gap of %1 × %2 makes the %3 × %4 picture %5 × %6 pixels: more than a picture may have (%7 on a side, %8 in all).</source>
        <translation>間隔 %1 × %2 では %3 × %4 の画像が %5 × %6 画素になり、画像の上限（一辺 %7、合計 %8 画素）を超えます。</translation>
    </message>
</context>
<context>
    <name>skewpave::TPictureFile</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>標準入力</translation>
    </message>
    <message>
        <source>too large: the %1 decoder asked for more memory than a picture of this size needs</source>
        <translation>大きすぎます: %1 の復号に、この大きさの画像に要る以上のメモリが求められました</translation>
    </message>
    <message>
        <source>truncated: the %1 picture data ends early</source>
        <translation>途切れています: %1 の画像データが途中で終わっています</translation>
    </message>
    <message>
        <source>unsupported variant: this kind of %1 file cannot be decoded</source>
        <translation>未対応の種類: この種類の %1 ファイルは復号できません</translation>
    </message>
    <message>
        <source>damaged: the %1 picture data cannot be decoded</source>
        <translation>破損: %1 の画像データを復号できません</translation>
    </message>
    <message>
        <source>truncated: the picture data ends early; what it lacks shows grey or blurred</source>
        <translation>途切れています: 画像データが途中で終わっています。欠けた部分は灰色かぼやけて見えます</translation>
    </message>
    <message>
        <source>damaged: the picture data has errors; the parts they touch may look wrong</source>
        <translation>破損: 画像データに誤りがあります。その部分は正しく見えないことがあります</translation>
    </message>
    <message>
        <source>cannot read: %1</source>
        <translation>読めません: %1</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>フォルダーです</translation>
    </message>
    <message>
        <source>it is a FIFO, not a regular file</source>
        <translation>FIFO であり、通常のファイルではありません</translation>
    </message>
    <message>
        <source>it is a socket, not a regular file</source>
        <translation>ソケットであり、通常のファイルではありません</translation>
    </message>
    <message>
        <source>it is a device, not a regular file</source>
        <translation>デバイスであり、通常のファイルではありません</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>cannot open: no such file</source>
        <translation>開けません: ファイルがありません</translation>
    </message>
    <message>
        <source>cannot open: %1</source>
        <translation>開けません: %1</translation>
    </message>
    <message>
        <source>cannot open: it is a folder</source>
        <translation>開けません: フォルダーです</translation>
    </message>
    <message>
        <source>cannot open: it is not a regular file</source>
        <translation>開けません: 通常のファイルではありません</translation>
    </message>
    <message>
        <source>not a picture file: no picture format is known for the name&apos;s extension</source>
        <translation>画像ファイルではありません: この拡張子の画像形式はありません</translation>
    </message>
    <message>
        <source>unsupported format: %1 pictures are not read, as their size cannot be checked before they are decoded</source>
        <translation>未対応の形式: %1 の画像は、復号の前に大きさを確かめられないため読みません</translation>
    </message>
    <message>
        <source>cannot make a temporary copy: %1</source>
        <translation>一時的な複製を作れません: %1</translation>
    </message>
    <message>
        <source>too large: more than %1 MB, more than any picture within the limits takes</source>
        <translation>大きすぎます: %1 MB を超え、制限内のどの画像よりも大きくなります</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>ファイルが空です</translation>
    </message>
    <message>
        <source>not a picture: the content is of no picture format that is read</source>
        <translation>画像ではありません: 読める画像形式の内容ではありません</translation>
    </message>
    <message>
        <source>holds a %1 picture, not a %2 picture</source>
        <translation>%2 ではなく %1 の画像です</translation>
    </message>
    <message>
        <source>not a %1 file</source>
        <translation>%1 ファイルではありません</translation>
    </message>
    <message>
        <source>not enough memory for this picture</source>
        <translation>この画像にはメモリが足りません</translation>
    </message>
    <message>
        <source>there is no tile to save</source>
        <translation>保存するタイルがありません</translation>
    </message>
    <message>
        <source>unsupported variant: the %1 decoder reads a picture of %2 × %3 pixels where the header says %4 × %5</source>
        <translation>未対応の種類: %1 の復号では %2 × %3 ピクセルの画像になりますが、ヘッダーでは %4 × %5 です</translation>
    </message>
    <message>
        <source>the picture is empty (%1 × %2 pixels)</source>
        <translation>画像が空です（%1 × %2 ピクセル）</translation>
    </message>
    <message>
        <source>too large: %1 × %2 pixels is over the limit of %3 pixels</source>
        <translation>大きすぎます: %1 × %2 ピクセルは上限の %3 ピクセルを超えています</translation>
    </message>
    <message>
        <source>too large: %1 × %2 pixels, a side may be at most %3 pixels</source>
        <translation>大きすぎます: %1 × %2 ピクセルです。辺の長さは %3 ピクセルまでです</translation>
    </message>
    <message>
        <source>damaged: some pixels name colours the palette does not have; they show black</source>
        <translation>破損: パレットにない色を指す画素があります。その画素は黒で表示されます</translation>
    </message>
    <message>
        <source>the colour profile is damaged and is left out; the colours are read as sRGB</source>
        <translation>カラープロファイルが壊れているため使いません。色は sRGB として読みます</translation>
    </message>
    <message>
        <source>truncated: the picture data ends early; what it lacks is left transparent</source>
        <translation>途切れています: 画像データが途中で終わっています。欠けた部分は透明になります</translation>
    </message>
    <message>
        <source>too large: decoding this picture of %1 × %2 pixels takes %3 MB beside its pixels, over the limit of %4 MB</source>
        <translation>大きすぎます: この %1 × %2 ピクセルの画像の読み込みには画素のほかに %3 MB が必要で、上限の %4 MB を超えています</translation>
    </message>
</context>
<context>
    <name>skewpave::TPictureFilters</name>
    <message>
        <source>%1ファイル (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>画像</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
