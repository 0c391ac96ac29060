/*
 * Supplies the page-side watcher as JavaScript text. library() returns the watchPage() source, and
 * onNewDocument() adds a call so the watcher starts as each document is created. In the page, a
 * MutationObserver updates changed only when an added, removed or attribute-changed node is a form
 * control, frame or hyphenated custom element, or contains a form control or frame. A capturing
 * keydown listener sets typed only for trusted events.
 */
#include "PageWatchScript.h"

namespace PageWatchScript {

QByteArray library()
{
    // The early return on window.__larkspenWatch makes every later call hand back the same record,
    // so a second injection adds no second observer or listener.
    return QByteArrayLiteral(R"JS(
function watchPage(){
  if(window.__larkspenWatch) return window.__larkspenWatch;
  var w={changed:Date.now(),typed:false,roots:[]};
  var FORMISH=/^(INPUT|FORM|BUTTON|IFRAME|SELECT|TEXTAREA)$/;
  function formish(n){
    return n.nodeType===1&&(FORMISH.test(n.tagName)||n.localName.indexOf('-')>0
      ||!!(n.querySelector&&n.querySelector('input,form,button,iframe,select,textarea')));
  }
  var seen=new MutationObserver(function(records){
    for(var i=0;i<records.length;i++){
      var r=records[i];
      if(r.type==='attributes'?formish(r.target)
         :Array.prototype.some.call(r.addedNodes,formish)||Array.prototype.some.call(r.removedNodes,formish)){
        w.changed=Date.now();
        return;
      }
    }
  });
  var what={subtree:true,childList:true,attributes:true,
            attributeFilter:['style','class','hidden','disabled','aria-hidden','type','inert']};
  w.observe=function(root){if(w.roots.indexOf(root)<0){w.roots.push(root);seen.observe(root,what);}};
  w.observe(document);
  // Only the person's own keys: the login's writes are not trusted events.
  addEventListener('keydown',function(e){if(e.isTrusted) w.typed=true;},true);
  window.__larkspenWatch=w;
  return w;
}
)JS");
}

QByteArray onNewDocument()
{
    return library() + "watchPage();";
}

} // namespace PageWatchScript
