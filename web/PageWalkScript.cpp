/*
 * Builds the JavaScript helpers a login snippet uses to see the page the way a person does. walk()
 * visits every element once, in composed order: a shadow root's content follows its host and a
 * same-origin frame's document follows the frame. It stores each element's position so before()
 * can compare order and elementsIn() can query the whole tree. shown(), usable() and reachable()
 * reject elements that are hidden by style, too small, pushed off the page or covered.
 */
#include "PageWalkScript.h"

namespace PageWalkScript {

// Other-origin frames are only counted, never entered, and custom elements that draw a box but
// show no children and no shadow root are counted as possible closed roots.
QByteArray library()
{
    // walk() is cached in walked for the whole snippet run, so order and membership reflect the
    // page as it was at the first call. In shown(), a box under 2px on a side fails, as does one
    // whose right or bottom edge sits at or before the page's left or top edge: a 100px-wide input
    // at left -500 with no scroll ends at -400 and is not shown. Under an aria-hidden ancestor, an
    // element counts only when the point at its centre hits it or one of its labels.
    return QByteArrayLiteral(R"JS(
function low(s){return String(s||'').toLowerCase();}
function attr(e,n){return e&&e.getAttribute&&e.getAttribute(n)||'';}
function list(nodes){return Array.prototype.slice.call(nodes||[]);}
function type(e){return e.tagName==='INPUT'?low(e.type):'';}
function styleOf(e){return e.ownerDocument.defaultView.getComputedStyle(e);}
// A frame's document, only when it is of the page's own origin: another
// origin's frame is never entered, whatever its parent.
function frameDocument(f){
  try{var d=f.contentDocument;return d&&d.defaultView&&d.defaultView.location.origin===location.origin?d:null;}
  catch(x){return null;}
}
function closedRoot(e){
  var r=window.__larkspenClosedRoots||[];
  for(var i=0;i<r.length;i++) if(r[i].host===e) return r[i];
  return null;
}
function shadowOf(e){return e.shadowRoot||closedRoot(e);}
// The parent in the composed tree: out of a shadow root to its host, out of
// a frame's document to the frame.
function up(e){
  if(e.parentElement) return e.parentElement;
  var p=e.parentNode;
  if(p&&p.host) return p.host;
  if(p&&p.nodeType===9){try{return p.defaultView&&p.defaultView.frameElement;}catch(x){}}
  return null;
}
function within(e,scope){
  if(scope===document) return true;
  for(var a=e;a;a=up(a)) if(a===scope) return true;
  return false;
}
function closest(e,selector){for(var a=e;a;a=up(a)) if(a.matches&&a.matches(selector)) return a;return null;}
var walked=null;
// Every element once, a shadow root's content right after its host and a
// frame's document right after the frame. A custom element that draws a box
// but shows no shadow root and no children may hide a closed one.
function walk(){
  if(walked) return walked;
  walked={all:[],at:new Map(),docs:[document],frames:0,closed:0};
  (function visit(root){
    var w=window.__larkspenWatch;
    if(w&&root!==document) w.observe(root);
    var els=root.querySelectorAll('*');
    for(var i=0;i<els.length;i++){
      var e=els[i];
      walked.at.set(e,walked.all.length);
      walked.all.push(e);
      var s=shadowOf(e);
      if(s) visit(s);
      else if(e.localName.indexOf('-')>0&&!e.firstElementChild&&e.getClientRects().length) walked.closed++;
      if(e.tagName==='IFRAME'||e.tagName==='FRAME'){var d=frameDocument(e);if(d){walked.docs.push(d);visit(d);}else walked.frames++;}
    }
  })(document);
  return walked;
}
function before(a,b){var w=walk();return w.at.get(a)<w.at.get(b);}
function elementsIn(scope,selector){
  return walk().all.filter(function(e){return e.matches(selector)&&within(e,scope);});
}
function hiddenBox(e){var s=styleOf(e);
  return s.display==='none'||parseFloat(s.opacity)===0||e.hidden
    ||/rect\(\s*0(px)?[\s,]+0(px)?[\s,]+0(px)?[\s,]+0(px)?\s*\)/.test(s.clip);}
// Takes the point at its centre: on top there, where a person clicks or types.
function reachable(e){
  if(e.checkVisibility&&!e.checkVisibility({checkOpacity:true,checkVisibilityCSS:true})) return false;
  var r=e.getBoundingClientRect(),v=e.ownerDocument.defaultView,x=r.left+r.width/2,y=r.top+r.height/2;
  if(x<0||y<0||x>=v.innerWidth||y>=v.innerHeight) return false;
  var root=e.getRootNode(),hit=(root.elementFromPoint?root:e.ownerDocument).elementFromPoint(x,y);
  return !!hit&&(within(hit,e)||list(e.labels).some(function(l){return within(hit,l);}));
}
// What a person can see: not hidden by style, of some size, not pushed off
// the page (the usual hiding places of honeypot inputs). Under an ancestor a
// modal library marked aria-hidden, only what is still on top counts.
function shown(e){
  if(!e.isConnected) return false;
  var r=e.getBoundingClientRect(),v=e.ownerDocument.defaultView;
  if(r.width<2||r.height<2||r.right+v.scrollX<=0||r.bottom+v.scrollY<=0) return false;
  if(styleOf(e).visibility!=='visible') return false;
  var muted=false;
  for(var a=e;a&&a.nodeType===1;a=up(a)){
    if(hiddenBox(a)) return false;
    if(attr(a,'aria-hidden')==='true') muted=true;
  }
  return !muted||reachable(e);
}
function usable(e){return !e.disabled&&!e.readOnly&&shown(e);}
)JS");
}

} // namespace PageWalkScript
