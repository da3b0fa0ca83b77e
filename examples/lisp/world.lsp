;;;; world.lsp -- the map of the cave and the objects lying in it

;;; ------------------------------------------------------------------
;;; Rooms
;;; ------------------------------------------------------------------

(defroom entrance "Cave Entrance"
  (:text "Daylight fades behind you.  A narrow passage (damp and cold) leads north.")
  (:exits ((north . hall)))
  (:contents (lantern)))

(defroom hall "Great Hall"
  (:text "Columns of stone rise into the dark.  Passages lead south and east.")
  (:exits ((south . entrance) (east . storeroom)))
  (:contents (chest)))

(defroom storeroom "Storeroom"
  (:text "Shelves line the walls; most of them have collapsed.")
  (:exits ((west . hall)))
  (:contents (sack rope))
  (:dark t))

;;; ------------------------------------------------------------------
;;; Objects: (symbol label portable-p contents)
;;; ------------------------------------------------------------------

(defparameter *objects*
  '((lantern "brass lantern" t ())
    (chest   "oak chest"     nil (box coin))
    (box     "small box"     t (key))
    (key     "iron key"      t ())
    (coin    "gold coin"     t ())
    (sack    "canvas sack"   t (bread))
    (bread   "loaf of bread" t ())
    (rope    "coil of rope"  t ())))

(defun object-entry (object)
  "The row of *OBJECTS* for OBJECT; signals an error for unknown objects."
  (or (assoc object *objects*)
      (error "Unknown object ~S (check *OBJECTS* in world.lsp)" object)))

(defun item-label (object)
  "The short name of OBJECT, e.g. \"brass lantern\"."
  (second (object-entry object)))

(defun portable-p (object)
  (third (object-entry object)))

(defun object-contents (object)
  "What OBJECT holds; NIL for anything that is not a container."
  (fourth (object-entry object)))

;;; ------------------------------------------------------------------
;;; Room access
;;; ------------------------------------------------------------------

(defun room-contents (room)
  (get room :contents))

(defun set-room-contents (room objects)
  (setf (get room :contents) objects))

(defun room-exit (room direction)
  "The room reached by going DIRECTION from ROOM, or NIL."
  (cdr (assoc direction (get room :exits))))

(defun dark-room-p (room)
  (get room :dark))

;;; ------------------------------------------------------------------
;;; Descriptions.  Containers may hold containers, so DESCRIBE-OBJECT
;;; and DESCRIBE-CONTENTS call each other until the innermost object.
;;; ------------------------------------------------------------------

(defun describe-object (object depth)
  "Describe OBJECT, indented by DEPTH, then whatever it holds."
  (say "~A- ~A" (make-string (* 2 depth) :initial-element #\Space)
       (item-label object))
  (when (object-contents object)
    (describe-contents object (1+ depth))))

(defun describe-contents (container depth)
  "Describe each object inside CONTAINER at nesting DEPTH."
  (dolist (object (object-contents container))
    (describe-object object depth)))

(defun count-objects (objects)
  "Count OBJECTS and everything inside them, however deep."
  (if (null objects)
      0
      (+ 1
         (count-objects (object-contents (first objects)))
         (count-objects (rest objects)))))

(defun describe-room (room)
  "Queue the full description of ROOM: title, text, objects and exits."
  (say "~A" (get room :title))
  (say "~A" (get room :text))
  (let ((objects (room-contents room)))
    (cond ((null objects)
           (say "There is nothing here."))
          (t
           (say "You see the following (~D thing~:P in all):" (count-objects objects))
           (dolist (object objects)
             (describe-object object 1)))))
  (say "Exits: ~{~(~A~)~^, ~}." (mapcar #'car (get room :exits))))
